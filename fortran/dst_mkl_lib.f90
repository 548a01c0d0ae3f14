! Module dst_mkl_lib: the same sine transform as dst_lib, every transform
! computed through the transform back end as a real transform of length
! 2n + 2, with a plan list of its own.  Full contracts:
! symtoep/transforms/dst_mkl_lib.hpp.
module dst_mkl_lib
  use, intrinsic :: iso_c_binding, only: c_double, c_int32_t, c_ptr
  implicit none
  private
  public :: dst, init_dst, apply_dst, dst_mkl_finalize, dftierrormanager
  public :: ll_init_sizes, ll_dst_add_n_dst, ll_dst_get_n_node, ll_dst_exists_n, &
            ll_dst_length, ll_dst_remove_node, ll_dst_finalize

  ! Address of the module's list head.
  type(c_ptr), bind(C, name="dst_mkl_lib_mp_ll_init_sizes_"), protected :: ll_init_sizes

  interface
    subroutine dst(x) bind(C, name="dst_mkl_lib_mp_dst_")
      import :: c_double
      real(c_double), intent(inout) :: x(:)
    end subroutine dst
    integer(c_int32_t) function init_dst(n) bind(C, name="dst_mkl_lib_mp_init_dst_")
      import :: c_int32_t
      integer(c_int32_t), intent(in) :: n
    end function init_dst
    subroutine apply_dst(x) bind(C, name="dst_mkl_lib_mp_apply_dst_")
      import :: c_double
      real(c_double), intent(inout) :: x(:)
    end subroutine apply_dst
    subroutine dst_mkl_finalize() bind(C, name="dst_mkl_lib_mp_dst_mkl_finalize_")
    end subroutine dst_mkl_finalize
    subroutine dftierrormanager(status) bind(C, name="dst_mkl_lib_mp_dftierrormanager_")
      import :: c_int32_t
      integer(c_int32_t), intent(in) :: status
    end subroutine dftierrormanager
    integer(c_int32_t) function ll_dst_add_n_dst(list, n) &
        bind(C, name="dst_mkl_lib_mp_ll_dst_add_n_dst_")
      import :: c_int32_t, c_ptr
      type(c_ptr), value :: list
      integer(c_int32_t), intent(in) :: n
    end function ll_dst_add_n_dst
    subroutine ll_dst_get_n_node(node, list, n) bind(C, name="dst_mkl_lib_mp_ll_dst_get_n_node_")
      import :: c_int32_t, c_ptr
      type(c_ptr), intent(out) :: node
      type(c_ptr), value :: list
      integer(c_int32_t), intent(in) :: n
    end subroutine ll_dst_get_n_node
    integer(c_int32_t) function ll_dst_length(list) bind(C, name="dst_mkl_lib_mp_ll_dst_length_")
      import :: c_int32_t, c_ptr
      type(c_ptr), value :: list
    end function ll_dst_length
    integer(c_int32_t) function ll_dst_remove_node(list, k) &
        bind(C, name="dst_mkl_lib_mp_ll_dst_remove_node_")
      import :: c_int32_t, c_ptr
      type(c_ptr), value :: list
      integer(c_int32_t), intent(in) :: k
    end function ll_dst_remove_node
    integer(c_int32_t) function ll_dst_finalize(list) bind(C, name="dst_mkl_lib_mp_ll_dst_finalize_")
      import :: c_int32_t, c_ptr
      type(c_ptr), value :: list
    end function ll_dst_finalize
    integer(c_int32_t) function ll_dst_exists_n_c(list, n) &
        bind(C, name="dst_mkl_lib_mp_ll_dst_exists_n_")
      import :: c_int32_t, c_ptr
      type(c_ptr), value :: list
      integer(c_int32_t), intent(in) :: n
    end function ll_dst_exists_n_c
  end interface

contains

  ! True when list holds a plan for n.
  logical function ll_dst_exists_n(list, n)
    type(c_ptr), intent(in) :: list
    integer(c_int32_t), intent(in) :: n
    ll_dst_exists_n = btest(ll_dst_exists_n_c(list, n), 0)
  end function ll_dst_exists_n

end module dst_mkl_lib
