! Module cl_args: the value that follows a named option on the process's
! command line ("prog -n 12": cl_get_int("-n", v) gives 0 and v = 12).
! Status 0 read, -1 no such option, -2 no value follows it, -3 the value is
! not of the routine's type (value unchanged).  Full contracts:
! symtoep/utilities/cl_args.hpp.
module cl_args
  use, intrinsic :: iso_c_binding, only: c_char, c_double, c_int32_t
  implicit none
  interface
    integer(c_int32_t) function cl_get_char(name, value) bind(C, name="cl_args_mp_cl_get_char_")
      import :: c_char, c_int32_t
      character(kind=c_char, len=*), intent(in) :: name
      character(kind=c_char), intent(inout) :: value
    end function cl_get_char
    integer(c_int32_t) function cl_get_real(name, value) bind(C, name="cl_args_mp_cl_get_real_")
      import :: c_char, c_double, c_int32_t
      character(kind=c_char, len=*), intent(in) :: name
      real(c_double), intent(inout) :: value
    end function cl_get_real
    integer(c_int32_t) function cl_get_int(name, value) bind(C, name="cl_args_mp_cl_get_int_")
      import :: c_char, c_int32_t
      character(kind=c_char, len=*), intent(in) :: name
      integer(c_int32_t), intent(inout) :: value
    end function cl_get_int
  end interface
end module cl_args
