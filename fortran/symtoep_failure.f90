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
! gives the message ('' when the calling thread's last call did not fail),
! symtoep_last_failure_kind() its kind (symtoep_kind_*: argument, memory,
! numerical breakdown, …; symtoep_kind_none when it did not fail).
! Diagnostic lines go to standard output unless symtoep_set_line_sink
! installs a bind(C) subroutine sink(line) receiving each line,
! NUL-terminated (leading blank, text, newline); inside it
! symtoep_line_kind() gives the line's kind.  symtoep_kind_name(kind) is a
! short English name of a kind.
module symtoep_failure
  use, intrinsic :: iso_c_binding, only: c_associated, c_char, c_f_pointer, c_funloc, c_funptr, &
                                         c_int32_t, c_null_char, c_ptr
  implicit none
  private
  public :: symtoep_set_end_handler, symtoep_return_on_failure, symtoep_set_line_sink, &
            symtoep_last_failure, symtoep_last_failure_kind, symtoep_line_kind, &
            symtoep_kind_name
  public :: symtoep_failed, symtoep_end_after_line, symtoep_end_stop_message
  public :: symtoep_kind_none, symtoep_kind_argument, symtoep_kind_memory, &
            symtoep_kind_breakdown, symtoep_kind_untrusted, symtoep_kind_no_shift, &
            symtoep_kind_restart_limit, symtoep_kind_krylov_exhausted, symtoep_kind_left_out, &
            symtoep_kind_short_of_count, symtoep_kind_back_end, symtoep_kind_internal, &
            symtoep_kind_threads, symtoep_kind_precision
  public :: c_funloc, c_funptr

  integer(c_int32_t), parameter :: symtoep_failed = -100          ! result of a failed call
  integer(c_int32_t), parameter :: symtoep_end_after_line = 0     ! forms given to a handler
  integer(c_int32_t), parameter :: symtoep_end_stop_message = 1

  ! Kinds: what a line or a failure is about (symtoep.h says each one).
  integer(c_int32_t), parameter :: symtoep_kind_none = 0
  integer(c_int32_t), parameter :: symtoep_kind_argument = 1
  integer(c_int32_t), parameter :: symtoep_kind_memory = 2
  integer(c_int32_t), parameter :: symtoep_kind_breakdown = 3
  integer(c_int32_t), parameter :: symtoep_kind_untrusted = 4
  integer(c_int32_t), parameter :: symtoep_kind_no_shift = 5
  integer(c_int32_t), parameter :: symtoep_kind_restart_limit = 6
  integer(c_int32_t), parameter :: symtoep_kind_krylov_exhausted = 7
  integer(c_int32_t), parameter :: symtoep_kind_left_out = 8
  integer(c_int32_t), parameter :: symtoep_kind_short_of_count = 9
  integer(c_int32_t), parameter :: symtoep_kind_back_end = 10
  integer(c_int32_t), parameter :: symtoep_kind_internal = 11
  integer(c_int32_t), parameter :: symtoep_kind_threads = 12    ! a warning
  integer(c_int32_t), parameter :: symtoep_kind_precision = 13  ! a warning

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
    ! The kind of the calling thread's last failure (symtoep_kind_none: none).
    integer(c_int32_t) function symtoep_last_failure_kind() &
        bind(C, name="symtoep_last_failure_kind")
      import :: c_int32_t
    end function symtoep_last_failure_kind
    ! Inside a sink or a handler: the kind of the line or failure it runs for.
    integer(c_int32_t) function symtoep_line_kind() bind(C, name="symtoep_line_kind")
      import :: c_int32_t
    end function symtoep_line_kind
    type(c_ptr) function kind_name_c(kind) bind(C, name="symtoep_kind_name")
      import :: c_int32_t, c_ptr
      integer(c_int32_t), value :: kind
    end function kind_name_c
  end interface

contains

  ! The message of the failure that made the calling thread's last call
  ! give up ('' when it did not fail); kind receives its form
  ! (symtoep_end_after_line or symtoep_end_stop_message).
  function symtoep_last_failure(kind) result(text)
    integer(c_int32_t), intent(out), optional :: kind
    character(kind=c_char, len=:), allocatable :: text
    text = c_text(last_failure_c(kind), 480)  ! at most 480 characters before its NUL
  end function symtoep_last_failure

  ! A short name of a kind ("argument", "memory", …; "unknown" outside the list).
  function symtoep_kind_name(kind) result(text)
    integer(c_int32_t), intent(in) :: kind
    character(kind=c_char, len=:), allocatable :: text
    text = c_text(kind_name_c(kind), 64)
  end function symtoep_kind_name

  ! The characters before the NUL of a C text of at most `most` of them
  ! ('' for a null pointer).
  function c_text(p, most) result(text)
    type(c_ptr), intent(in) :: p
    integer, intent(in) :: most
    character(kind=c_char, len=:), allocatable :: text
    character(kind=c_char), pointer :: chars(:)
    integer :: n
    if (.not. c_associated(p)) then
      text = ''
      return
    end if
    call c_f_pointer(p, chars, [most + 1])
    n = 0
    do while (chars(n + 1) /= c_null_char)
      n = n + 1
    end do
    allocate(character(kind=c_char, len=n) :: text)
    text = transfer(chars(1:n), text)
  end function c_text

end module symtoep_failure
