! Module ioutils: a natural number from an environment variable
! (read_nat_env_var("OMP_THREADS") gives 8 under OMP_THREADS=8), or -1.
! Full contract: symtoep/utilities/ioutils.hpp.
module ioutils
  use, intrinsic :: iso_c_binding, only: c_char, c_int32_t
  implicit none
  interface
    integer(c_int32_t) function read_nat_env_var(name) bind(C, name="ioutils_mp_read_nat_env_var_")
      import :: c_char, c_int32_t
      character(kind=c_char, len=*), intent(in) :: name
    end function read_nat_env_var
  end interface
end module ioutils
