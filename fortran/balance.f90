! Module balance: divides [a, b) into pieces of at most n_max eigenvalues
! of T by bisection on eigenvalue counts, left in an interval list.  Full
! contracts: symtoep/slicing/balance.hpp.
module balance
  use, intrinsic :: iso_c_binding, only: c_double, c_int32_t
  use ll_intervals, only: interval_node
  implicit none
  private
  public :: seq_balance, seq_balance_levdur, calc_intervals, balance_report, interval_node
  public :: status_ok, status_read_failed, status_split_failed, status_bad_ends, &
            status_bad_order, status_bad_interval, status_bad_column, status_count_failed

  ! What a balancing did to get counts it can trust.
  type, bind(C) :: balance_report
    integer(c_int32_t) :: counts = 0         ! eigenvalue counts made, those made ahead included
    integer(c_int32_t) :: breakdowns = 0     ! counts that failed the trust test
    integer(c_int32_t) :: moved_splits = 0   ! splits made at a moved point
    integer(c_int32_t) :: second_method = 0  ! counts made again by the second method
  end type balance_report

  integer(c_int32_t), parameter :: status_ok = 0
  integer(c_int32_t), parameter :: status_read_failed = -1   ! an interval could not be read
  integer(c_int32_t), parameter :: status_split_failed = -2  ! an interval could not be split
  integer(c_int32_t), parameter :: status_bad_ends = -3      ! a or b not finite
  integer(c_int32_t), parameter :: status_bad_order = -4     ! n < 0 or t shorter than n
  integer(c_int32_t), parameter :: status_bad_interval = -5  ! a > b
  integer(c_int32_t), parameter :: status_bad_column = -6    ! an entry of t not finite
  integer(c_int32_t), parameter :: status_count_failed = -7  ! no count could be made

  interface
    ! The pieces of [a, b) behind head (started afresh), ordered along the
    ! real line; counts with the Cauchy-like halves on num_threads threads.
    integer(c_int32_t) function seq_balance(head, n, t, a, b, n_max, n_below_a, n_in_ab, &
                                            n_above_b, report) &
        bind(C, name="balance_mp_seq_balance_")
      import :: balance_report, c_double, c_int32_t, interval_node
      type(interval_node), intent(inout) :: head
      integer(c_int32_t), intent(in) :: n, n_max
      real(c_double), intent(in) :: t(:)
      real(c_double), intent(in) :: a, b
      integer(c_int32_t), intent(in), optional :: n_below_a, n_in_ab, n_above_b
      type(balance_report), intent(out), optional :: report
    end function seq_balance
    ! seq_balance under its plain C name, t as plain storage of n doubles.
    integer(c_int32_t) function calc_intervals(head, n, t, a, b, n_max) bind(C, name="calc_intervals")
      import :: c_double, c_int32_t, interval_node
      type(interval_node), intent(inout) :: head
      integer(c_int32_t), intent(in) :: n, n_max
      real(c_double), intent(in) :: t(*)
      real(c_double), intent(in) :: a, b
    end function calc_intervals
  end interface

  ! The same, counting with the Durbin recursion.
  procedure(seq_balance), bind(C, name="balance_mp_seq_balance_levdur_") :: seq_balance_levdur
end module balance
