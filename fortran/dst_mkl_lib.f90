! Module dst_mkl_lib: the same sine transform as dst_lib, every transform
! computed through the transform back end as a real transform of length
! 2n + 2, with a plan list of its own.  Full contracts:
! symtoep/transforms/dst_mkl_lib.hpp.
!
! Its routines have the interfaces of dst_lib's routines of the same names
! (dst_mkl_finalize that of dst_finalize), bound to this module's exports.
module dst_mkl_lib
  use, intrinsic :: iso_c_binding, only: c_int32_t, c_ptr
  use dst_lib, only: dst_if => dst, init_dst_if => init_dst, apply_dst_if => apply_dst, &
                     finalize_if => dst_finalize, dftierrormanager_if => dftierrormanager, &
                     add_if => ll_dst_add_n_dst, get_if => ll_dst_get_n_node, &
                     length_if => ll_dst_length, remove_if => ll_dst_remove_node, &
                     list_finalize_if => ll_dst_finalize
  implicit none
  private
  public :: dst, init_dst, apply_dst, dst_mkl_finalize, dftierrormanager
  public :: ll_init_sizes, ll_dst_add_n_dst, ll_dst_get_n_node, ll_dst_exists_n, &
            ll_dst_length, ll_dst_remove_node, ll_dst_finalize

  ! Address of the module's list head.
  type(c_ptr), bind(C, name="dst_mkl_lib_mp_ll_init_sizes_"), protected :: ll_init_sizes

  procedure(dst_if), bind(C, name="dst_mkl_lib_mp_dst_") :: dst
  procedure(init_dst_if), bind(C, name="dst_mkl_lib_mp_init_dst_") :: init_dst
  procedure(apply_dst_if), bind(C, name="dst_mkl_lib_mp_apply_dst_") :: apply_dst
  procedure(finalize_if), bind(C, name="dst_mkl_lib_mp_dst_mkl_finalize_") :: dst_mkl_finalize
  procedure(dftierrormanager_if), bind(C, name="dst_mkl_lib_mp_dftierrormanager_") :: &
      dftierrormanager
  procedure(add_if), bind(C, name="dst_mkl_lib_mp_ll_dst_add_n_dst_") :: ll_dst_add_n_dst
  procedure(get_if), bind(C, name="dst_mkl_lib_mp_ll_dst_get_n_node_") :: ll_dst_get_n_node
  procedure(length_if), bind(C, name="dst_mkl_lib_mp_ll_dst_length_") :: ll_dst_length
  procedure(remove_if), bind(C, name="dst_mkl_lib_mp_ll_dst_remove_node_") :: ll_dst_remove_node
  procedure(list_finalize_if), bind(C, name="dst_mkl_lib_mp_ll_dst_finalize_") :: ll_dst_finalize

  interface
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
