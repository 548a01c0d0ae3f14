! Module rft_mkl: the real discrete Fourier transform in place, pack layout
! (x(1) = sum, then real and imaginary parts of frequencies 1, 2, ...),
! unnormalised, one committed plan per length.  Full contracts:
! symtoep/transforms/rft_mkl.hpp.
module rft_mkl
  use, intrinsic :: iso_c_binding, only: c_double, c_int32_t, c_ptr
  implicit none
  private
  public :: rft, irft, apply_rft, init_rft, rft_finalize, dftierrormanager
  public :: ll_init_sizes, ll_rft_add_n_rft, ll_rft_exists_n, ll_rft_get_n_node, &
            ll_rft_length, ll_rft_remove_node, ll_rft_finalize

  ! Address of the module's list head.
  type(c_ptr), bind(C, name="rft_mkl_mp_ll_init_sizes_"), protected :: ll_init_sizes

  interface
    ! Forward transform of x in place; the plan for size(x) on first use.
    subroutine rft(x) bind(C, name="rft_mkl_mp_rft_")
      import :: c_double
      real(c_double), intent(inout) :: x(:)
    end subroutine rft
    ! Backward transform of x (pack layout) in place.
    subroutine irft(x) bind(C, name="rft_mkl_mp_irft_")
      import :: c_double
      real(c_double), intent(inout) :: x(:)
    end subroutine irft
    integer(c_int32_t) function init_rft(n) bind(C, name="rft_mkl_mp_init_rft_")
      import :: c_int32_t
      integer(c_int32_t), intent(in) :: n
    end function init_rft
    subroutine rft_finalize() bind(C, name="rft_mkl_mp_rft_finalize_")
    end subroutine rft_finalize
    subroutine dftierrormanager(status) bind(C, name="rft_mkl_mp_dftierrormanager_")
      import :: c_int32_t
      integer(c_int32_t), intent(in) :: status
    end subroutine dftierrormanager
    integer(c_int32_t) function ll_rft_add_n_rft(list, n) bind(C, name="rft_mkl_mp_ll_rft_add_n_rft_")
      import :: c_int32_t, c_ptr
      type(c_ptr), value :: list
      integer(c_int32_t), intent(in) :: n
    end function ll_rft_add_n_rft
    ! The first plan of list for n, or c_null_ptr.
    type(c_ptr) function ll_rft_get_n_node(list, n) bind(C, name="rft_mkl_mp_ll_rft_get_n_node_")
      import :: c_int32_t, c_ptr
      type(c_ptr), value :: list
      integer(c_int32_t), intent(in) :: n
    end function ll_rft_get_n_node
    integer(c_int32_t) function ll_rft_length(list) bind(C, name="rft_mkl_mp_ll_rft_length_")
      import :: c_int32_t, c_ptr
      type(c_ptr), value :: list
    end function ll_rft_length
    integer(c_int32_t) function ll_rft_remove_node(list, k) &
        bind(C, name="rft_mkl_mp_ll_rft_remove_node_")
      import :: c_int32_t, c_ptr
      type(c_ptr), value :: list
      integer(c_int32_t), intent(in) :: k
    end function ll_rft_remove_node
    integer(c_int32_t) function ll_rft_finalize(list) bind(C, name="rft_mkl_mp_ll_rft_finalize_")
      import :: c_int32_t, c_ptr
      type(c_ptr), value :: list
    end function ll_rft_finalize
    subroutine apply_rft_c(x, forward) bind(C, name="rft_mkl_mp_apply_rft_")
      import :: c_double, c_int32_t
      real(c_double), intent(inout) :: x(:)
      integer(c_int32_t), intent(in) :: forward
    end subroutine apply_rft_c
    integer(c_int32_t) function ll_rft_exists_n_c(list, n) bind(C, name="rft_mkl_mp_ll_rft_exists_n_")
      import :: c_int32_t, c_ptr
      type(c_ptr), value :: list
      integer(c_int32_t), intent(in) :: n
    end function ll_rft_exists_n_c
  end interface

contains

  ! The forward (forward true) or backward transform of x with the existing
  ! plan for its length.
  subroutine apply_rft(x, forward)
    real(c_double), intent(inout) :: x(:)
    logical, intent(in) :: forward
    call apply_rft_c(x, merge(1_c_int32_t, 0_c_int32_t, forward))
  end subroutine apply_rft

  ! True when list holds a plan for n.
  logical function ll_rft_exists_n(list, n)
    type(c_ptr), intent(in) :: list
    integer(c_int32_t), intent(in) :: n
    ll_rft_exists_n = btest(ll_rft_exists_n_c(list, n), 0)
  end function ll_rft_exists_n

end module rft_mkl
