! Module symtoep_failure: the library's failure interface for Fortran
! callers (symtoep/c_api/symtoep.h).  By default a failure that ends the
! process writes its line and stops the program with status 1.  A caller
! that would rather get an error status installs the handler that returns:
!
!   use symtoep_failure
!   type(c_funptr) :: previous
!   previous = symtoep_set_end_handler(c_funloc(symtoep_return_on_failure))
!
! after which a failing routine gives up and returns (a function returns
! symtoep_failed, or NaN for a real result), and symtoep_last_failure()
! gives the message ('' when the calling thread's last call did not fail).
! Diagnostic lines go to standard output unless symtoep_set_line_sink
! installs a bind(C) subroutine sink(line) receiving each line,
! NUL-terminated (leading blank, text, newline).
module symtoep_failure
  use, intrinsic :: iso_c_binding, only: c_associated, c_char, c_f_pointer, c_funloc, c_funptr, &
                                         c_int32_t, c_null_char, c_ptr
  implicit none
  private
  public :: symtoep_set_end_handler, symtoep_return_on_failure, symtoep_set_line_sink, &
            symtoep_last_failure
  public :: symtoep_failed, symtoep_end_after_line, symtoep_end_stop_message
  public :: c_funloc, c_funptr

  integer(c_int32_t), parameter :: symtoep_failed = -100          ! result of a failed call
  integer(c_int32_t), parameter :: symtoep_end_after_line = 0     ! kinds given to a handler
  integer(c_int32_t), parameter :: symtoep_end_stop_message = 1

  interface
    ! Installs handler (c_null_funptr: the default, which ends the process)
    ! and returns the previous one.
    type(c_funptr) function symtoep_set_end_handler(handler) bind(C, name="symtoep_set_end_handler")
      import :: c_funptr
      type(c_funptr), value :: handler
    end function symtoep_set_end_handler
    ! The handler that only returns.
    subroutine symtoep_return_on_failure(kind, message) bind(C, name="symtoep_return_on_failure")
      import :: c_char, c_int32_t
      integer(c_int32_t), value :: kind
      character(kind=c_char), intent(in) :: message(*)
    end subroutine symtoep_return_on_failure
    ! Installs sink (c_null_funptr: standard output), returns the previous.
    type(c_funptr) function symtoep_set_line_sink(sink) bind(C, name="symtoep_set_line_sink")
      import :: c_funptr
      type(c_funptr), value :: sink
    end function symtoep_set_line_sink
    type(c_ptr) function last_failure_c(kind) bind(C, name="symtoep_last_failure")
      import :: c_int32_t, c_ptr
      integer(c_int32_t), intent(out), optional :: kind
    end function last_failure_c
  end interface

contains

  ! The message of the failure that made the calling thread's last call
  ! give up ('' when it did not fail); kind receives its kind.
  function symtoep_last_failure(kind) result(text)
    integer(c_int32_t), intent(out), optional :: kind
    character(kind=c_char, len=:), allocatable :: text
    character(kind=c_char), pointer :: chars(:)
    type(c_ptr) :: p
    integer :: n
    p = last_failure_c(kind)
    if (.not. c_associated(p)) then
      text = ''
      return
    end if
    ! The message holds at most 480 characters before its NUL.
    call c_f_pointer(p, chars, [481])
    n = 0
    do while (chars(n + 1) /= c_null_char)
      n = n + 1
    end do
    allocate(character(kind=c_char, len=n) :: text)
    text = transfer(chars(1:n), text)
  end function symtoep_last_failure

end module symtoep_failure
