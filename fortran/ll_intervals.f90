! Module ll_intervals: a singly linked list of spectral intervals [left,
! right) with their eigenvalue counts, and its serialized form (five doubles
! per interval: left, right, n_in, n_below, n_above) in which pieces travel
! between workers.  Full contracts: symtoep/slicing/ll_intervals.hpp.
!
! The caller owns the head record (a type(interval_node) variable, whose
! next starts null); the intervals behind it are the library's until
! ll_finalize.  Walk them with c_f_pointer(head%next, p), then p%next.
module ll_intervals
  use, intrinsic :: iso_c_binding, only: c_double, c_int32_t, c_null_ptr, c_ptr
  implicit none
  private
  public :: interval_node, ll_init, ll_length, ll_i_node, ll_split_node, ll_remove_node, &
            ll_finalize, ll_serialize, ll_serialize_mem, ll_add_serialized

  ! One interval with its counts; also the type of the head (only next used).
  type, bind(C) :: interval_node
    real(c_double) :: left = 0        ! left end
    real(c_double) :: right = 0       ! right end
    integer(c_int32_t) :: n_in = 0    ! eigenvalues in [left, right)
    integer(c_int32_t) :: n_below = 0 ! eigenvalues below left
    integer(c_int32_t) :: n_above = 0 ! eigenvalues at or above right
    type(c_ptr) :: next = c_null_ptr  ! following interval
  end type interval_node

  interface
    ! Makes [a, b) with its counts the whole list behind head (a list head
    ! already held is not released: finalize it first).
    subroutine ll_init(head, a, b, n_in, n_below, n_above) bind(C, name="ll_intervals_mp_ll_init_")
      import :: c_double, c_int32_t, interval_node
      type(interval_node), intent(inout) :: head
      real(c_double), intent(in) :: a, b
      integer(c_int32_t), intent(in) :: n_in
      integer(c_int32_t), intent(in), optional :: n_below, n_above
    end subroutine ll_init
    integer(c_int32_t) function ll_length(head) bind(C, name="ll_intervals_mp_ll_length_")
      import :: c_int32_t, interval_node
      type(interval_node), intent(in) :: head
    end function ll_length
    ! Ends and count of interval i (from 1; 0 reads the head); i, or -1.
    integer(c_int32_t) function ll_i_node(head, i, a, b, n_in) bind(C, name="ll_intervals_mp_ll_i_node_")
      import :: c_double, c_int32_t, interval_node
      type(interval_node), intent(in) :: head
      integer(c_int32_t), intent(in) :: i
      real(c_double), intent(out) :: a, b
      integer(c_int32_t), intent(out) :: n_in
    end function ll_i_node
    ! Splits interval i at its midpoint given the counts below and at or
    ! above it; the halves kept (2, 1, 0), or -1, -2.
    integer(c_int32_t) function ll_split_node(head, i, n_below_mid, n_above_mid) &
        bind(C, name="ll_intervals_mp_ll_split_node_")
      import :: c_int32_t, interval_node
      type(interval_node), intent(inout) :: head
      integer(c_int32_t), intent(in) :: i, n_below_mid, n_above_mid
    end function ll_split_node
    subroutine ll_remove_node(head, i) bind(C, name="ll_intervals_mp_ll_remove_node_")
      import :: c_int32_t, interval_node
      type(interval_node), intent(inout) :: head
      integer(c_int32_t), intent(in) :: i
    end subroutine ll_remove_node
    subroutine ll_finalize(head) bind(C, name="ll_intervals_mp_ll_finalize_")
      import :: interval_node
      type(interval_node), intent(inout) :: head
    end subroutine ll_finalize
    ! Intervals first .. last (default 1 and the length) into buf, which
    ! holds at least ll_serialize_mem(head, first, last) doubles.
    subroutine ll_serialize(head, buf, first, last) bind(C, name="ll_intervals_mp_ll_serialize_")
      import :: c_double, c_int32_t, interval_node
      type(interval_node), intent(in) :: head
      real(c_double), intent(inout) :: buf(:)
      integer(c_int32_t), intent(in), optional :: first, last
    end subroutine ll_serialize
    integer(c_int32_t) function ll_serialize_mem(head, first, last) &
        bind(C, name="ll_intervals_mp_ll_serialize_mem_")
      import :: c_int32_t, interval_node
      type(interval_node), intent(in) :: head
      integer(c_int32_t), intent(in), optional :: first, last
    end function ll_serialize_mem
    ! Appends the m/5 intervals of buf(1:m) behind the last one; 0, or -1
    ! with nothing appended (m not a multiple of 5 or beyond size(buf), a
    ! damaged record).
    integer(c_int32_t) function ll_add_serialized(head, m, buf) &
        bind(C, name="ll_intervals_mp_ll_add_serialized_")
      import :: c_double, c_int32_t, interval_node
      type(interval_node), intent(inout) :: head
      integer(c_int32_t), intent(in) :: m
      real(c_double), intent(in) :: buf(:)
    end function ll_add_serialized
  end interface
end module ll_intervals
