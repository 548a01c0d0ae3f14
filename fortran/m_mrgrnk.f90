! Module m_mrgrnk: ranking by merge sort.  ranks(1:m), m = min(size(values),
! size(ranks)), becomes the permutation that orders values(1:m) ascending,
! equal keys in ascending index order.  Full contracts:
! symtoep/utilities/m_mrgrnk.hpp.
module m_mrgrnk
  use, intrinsic :: iso_c_binding, only: c_double, c_float, c_int32_t
  implicit none
  interface
    subroutine d_mrgrnk(values, ranks) bind(C, name="m_mrgrnk_mp_d_mrgrnk_")
      import :: c_double, c_int32_t
      real(c_double), intent(in) :: values(:)
      integer(c_int32_t), intent(inout) :: ranks(:)
    end subroutine d_mrgrnk
    subroutine r_mrgrnk(values, ranks) bind(C, name="m_mrgrnk_mp_r_mrgrnk_")
      import :: c_float, c_int32_t
      real(c_float), intent(in) :: values(:)
      integer(c_int32_t), intent(inout) :: ranks(:)
    end subroutine r_mrgrnk
    subroutine i_mrgrnk(values, ranks) bind(C, name="m_mrgrnk_mp_i_mrgrnk_")
      import :: c_int32_t
      integer(c_int32_t), intent(in) :: values(:)
      integer(c_int32_t), intent(inout) :: ranks(:)
    end subroutine i_mrgrnk
  end interface
end module m_mrgrnk
