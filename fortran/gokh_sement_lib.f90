! Module gokh_sement_lib: products with the inverse of a symmetric Toeplitz
! matrix from the first column x = T^-1 e1 of its inverse (Gohberg-Semencul),
! a few real FFTs per right-hand side.  Full contracts:
! symtoep/toeplitz_products/gokh_sement_lib.hpp.
module gokh_sement_lib
  use, intrinsic :: iso_c_binding, only: c_double, c_int32_t, c_loc, c_null_ptr, c_ptr
  implicit none
  private
  public :: gokh_sement, gokh_sement_init, gokh_sement_apply, rft_product

  interface
    ! rft_x, rft_y (m entries each, m >= 2n - 1): the spectra of x and of
    ! (0, x(n), ..., x(2)); alpha the scale for gokh_sement_apply.
    subroutine gokh_sement_init(x, rft_x, rft_y, alpha, x_row) &
        bind(C, name="gokh_sement_lib_mp_gokh_sement_init_")
      import :: c_double
      real(c_double), intent(in) :: x(:)
      real(c_double), intent(out) :: rft_x(:), rft_y(:)
      real(c_double), intent(out) :: alpha
      real(c_double), intent(in), optional :: x_row(:)
    end subroutine gokh_sement_init
    ! y (or b when y is absent) = T^-1 b with the spectra of gokh_sement_init.
    subroutine gokh_sement_apply(rft_x, rft_y, b, alpha, y) &
        bind(C, name="gokh_sement_lib_mp_gokh_sement_apply_")
      import :: c_double
      real(c_double), intent(in) :: rft_x(:), rft_y(:)
      real(c_double), intent(inout) :: b(:)
      real(c_double), intent(in) :: alpha
      real(c_double), intent(out), optional :: y(:)
    end subroutine gokh_sement_apply
    ! The logicals of these exports are 32-bit flags passed by address.
    subroutine gokh_sement_c(x, b, x_row, y, new_matrix_, only_init_) &
        bind(C, name="gokh_sement_lib_mp_gokh_sement_")
      import :: c_double, c_ptr
      real(c_double), intent(in) :: x(:)
      real(c_double), intent(inout) :: b(:)
      real(c_double), intent(in), optional :: x_row(:)
      real(c_double), intent(out), optional :: y(:)
      type(c_ptr), value :: new_matrix_, only_init_
    end subroutine gokh_sement_c
    subroutine rft_product_c(spec_a, spec_b, prod, conj_first) &
        bind(C, name="gokh_sement_lib_mp_rft_product_")
      import :: c_double, c_ptr
      real(c_double), intent(in) :: spec_a(:)
      real(c_double), intent(inout) :: spec_b(:)
      real(c_double), intent(out), optional :: prod(:)
      type(c_ptr), value :: conj_first
    end subroutine rft_product_c
  end interface

contains

  ! The address of a 32-bit copy of an optional logical, or null.
  type(c_ptr) function flag_address(flag, storage)
    logical, intent(in), optional :: flag
    integer(c_int32_t), intent(out), target :: storage
    storage = 0
    flag_address = c_null_ptr
    if (present(flag)) then
      storage = merge(1_c_int32_t, 0_c_int32_t, flag)
      flag_address = c_loc(storage)
    end if
  end function flag_address

  ! y (or b when y is absent) = T^-1 b, with the spectra made by this call
  ! (new_matrix_ true; only_init_ true as well: only that) or kept from the
  ! last call that made them.
  subroutine gokh_sement(x, b, x_row, y, new_matrix_, only_init_)
    real(c_double), intent(in) :: x(:)
    real(c_double), intent(inout) :: b(:)
    real(c_double), intent(in), optional :: x_row(:)
    real(c_double), intent(out), optional :: y(:)
    logical, intent(in), optional :: new_matrix_, only_init_
    integer(c_int32_t), target :: nm, oi
    call gokh_sement_c(x, b, x_row, y, flag_address(new_matrix_, nm), flag_address(only_init_, oi))
  end subroutine gokh_sement

  ! prod (or spec_b when prod is absent) = the product of two spectra in
  ! pack layout; conj_first true: conj(A) B.
  subroutine rft_product(spec_a, spec_b, prod, conj_first)
    real(c_double), intent(in) :: spec_a(:)
    real(c_double), intent(inout) :: spec_b(:)
    real(c_double), intent(out), optional :: prod(:)
    logical, intent(in), optional :: conj_first
    integer(c_int32_t), target :: cf
    call rft_product_c(spec_a, spec_b, prod, flag_address(conj_first, cf))
  end subroutine rft_product

end module gokh_sement_lib
