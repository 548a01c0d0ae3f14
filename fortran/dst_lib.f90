! Module dst_lib: the type-I sine transform with one prepared plan per
! length, y(j) = 2 sum_k x(k) sin(pi j k/(n + 1)), unnormalised (applying it
! twice multiplies by 2(n + 1)).  Full contracts: symtoep/transforms/dst_lib.hpp.
!
! The plan list is the module's own; ll_init_sizes holds the address of its
! head, which is what the list routines take (as do the node addresses that
! ll_dst_get_n_node gives back).
module dst_lib
  use, intrinsic :: iso_c_binding, only: c_char, c_double, c_int32_t, c_ptr
  implicit none
  private
  public :: dst, init_dst, apply_dst, dst_finalize, dst_type, dst_time, dftierrormanager
  public :: ll_init_sizes, ll_dst_add_n_dst, ll_dst_get_n_node, ll_dst_exists_n, &
            ll_dst_length, ll_dst_remove_node, ll_dst_finalize

  ! Address of the module's list head.
  type(c_ptr), bind(C, name="dst_lib_mp_ll_init_sizes_"), protected :: ll_init_sizes

  interface
    ! x transformed in place; the plan for size(x) is made on first use.
    subroutine dst(x) bind(C, name="dst_lib_mp_dst_")
      import :: c_double
      real(c_double), intent(inout) :: x(:)
    end subroutine dst
    ! Makes the plan for n: 0 made, 1 present, 2 no memory.
    integer(c_int32_t) function init_dst(n) bind(C, name="dst_lib_mp_init_dst_")
      import :: c_int32_t
      integer(c_int32_t), intent(in) :: n
    end function init_dst
    ! x transformed with the existing plan only.
    subroutine apply_dst(x) bind(C, name="dst_lib_mp_apply_dst_")
      import :: c_double
      real(c_double), intent(inout) :: x(:)
    end subroutine apply_dst
    subroutine dst_finalize() bind(C, name="dst_lib_mp_dst_finalize_")
    end subroutine dst_finalize
    real(c_double) function dst_time() bind(C, name="dst_lib_mp_dst_time_")
      import :: c_double
    end function dst_time
    subroutine dftierrormanager(status) bind(C, name="dst_lib_mp_dftierrormanager_")
      import :: c_int32_t
      integer(c_int32_t), intent(in) :: status
    end subroutine dftierrormanager
    integer(c_int32_t) function ll_dst_add_n_dst(list, n) bind(C, name="dst_lib_mp_ll_dst_add_n_dst_")
      import :: c_int32_t, c_ptr
      type(c_ptr), value :: list
      integer(c_int32_t), intent(in) :: n
    end function ll_dst_add_n_dst
    ! node: the first plan of list for n, or c_null_ptr.
    subroutine ll_dst_get_n_node(node, list, n) bind(C, name="dst_lib_mp_ll_dst_get_n_node_")
      import :: c_int32_t, c_ptr
      type(c_ptr), intent(out) :: node
      type(c_ptr), value :: list
      integer(c_int32_t), intent(in) :: n
    end subroutine ll_dst_get_n_node
    integer(c_int32_t) function ll_dst_length(list) bind(C, name="dst_lib_mp_ll_dst_length_")
      import :: c_int32_t, c_ptr
      type(c_ptr), value :: list
    end function ll_dst_length
    integer(c_int32_t) function ll_dst_remove_node(list, k) bind(C, name="dst_lib_mp_ll_dst_remove_node_")
      import :: c_int32_t, c_ptr
      type(c_ptr), value :: list
      integer(c_int32_t), intent(in) :: k
    end function ll_dst_remove_node
    integer(c_int32_t) function ll_dst_finalize(list) bind(C, name="dst_lib_mp_ll_dst_finalize_")
      import :: c_int32_t, c_ptr
      type(c_ptr), value :: list
    end function ll_dst_finalize
    ! The exports below take C forms (a 32-bit flag, a text of the caller's
    ! length) behind the Fortran ones of this module.
    subroutine dst_type_c(text) bind(C, name="dst_lib_mp_dst_type_")
      import :: c_char
      character(kind=c_char, len=*), intent(out) :: text
    end subroutine dst_type_c
    integer(c_int32_t) function ll_dst_exists_n_c(list, n) bind(C, name="dst_lib_mp_ll_dst_exists_n_")
      import :: c_int32_t, c_ptr
      type(c_ptr), value :: list
      integer(c_int32_t), intent(in) :: n
    end function ll_dst_exists_n_c
  end interface

contains

  ! The 20-character name of the route: 20 NUL characters until the first
  ! plan is made, then "fftpack" and 13 blanks.
  function dst_type() result(text)
    character(kind=c_char, len=20) :: text
    call dst_type_c(text)
  end function dst_type

  ! True when list holds a plan for n.
  logical function ll_dst_exists_n(list, n)
    type(c_ptr), intent(in) :: list
    integer(c_int32_t), intent(in) :: n
    ll_dst_exists_n = btest(ll_dst_exists_n_c(list, n), 0)
  end function ll_dst_exists_n

end module dst_lib
