# The standard header of Fortran 2018 C descriptors, ISO_Fortran_binding.h.
#
# The exported routines read their array arguments from such descriptors, so
# the library and its C callers need the header; nothing of the Fortran
# runtime is linked.  gfortran ships it (on Debian in libgfortran-<v>-dev,
# installed with gfortran) in gcc's own include directory, where gcc and g++
# find it by themselves.  Other compilers (clang for the fuzzing build) do
# not look there, and pointing them at gcc's whole include directory would
# mix gcc's stddef.h and friends into their headers: for them the one file
# is copied into the build tree, whose directory then goes on the include
# path of the library and of everything built here that links it.
#
# Sets SYMTOEP_CFI_INCLUDE_DIR (empty when the compilers find the header).
include(CheckIncludeFile)
include(CheckIncludeFileCXX)
check_include_file(ISO_Fortran_binding.h SYMTOEP_C_FINDS_CFI_HEADER)
check_include_file_cxx(ISO_Fortran_binding.h SYMTOEP_CXX_FINDS_CFI_HEADER)

set(SYMTOEP_CFI_INCLUDE_DIR "")
if(NOT SYMTOEP_C_FINDS_CFI_HEADER OR NOT SYMTOEP_CXX_FINDS_CFI_HEADER)
  set(candidates "")
  foreach(compiler ${CMAKE_Fortran_COMPILER} gfortran gcc)
    find_program(found_compiler NAMES ${compiler} NO_CACHE)
    if(found_compiler)
      execute_process(COMMAND ${found_compiler} -print-file-name=include
                      OUTPUT_VARIABLE dir OUTPUT_STRIP_TRAILING_WHITESPACE
                      RESULT_VARIABLE rc ERROR_QUIET)
      if(rc EQUAL 0 AND EXISTS "${dir}/ISO_Fortran_binding.h")
        list(APPEND candidates "${dir}/ISO_Fortran_binding.h")
      endif()
    endif()
    unset(found_compiler)
  endforeach()
  file(GLOB globbed /usr/lib/gcc/*/*/include/ISO_Fortran_binding.h)
  list(APPEND candidates ${globbed})
  if(NOT candidates)
    message(FATAL_ERROR
      "ISO_Fortran_binding.h was not found: the exported routines read Fortran 2018 C "
      "descriptors through it.  Install gfortran (Debian: apt-get install gfortran, "
      "which brings libgfortran-<version>-dev with the header).")
  endif()
  list(GET candidates 0 header)
  set(SYMTOEP_CFI_INCLUDE_DIR ${PROJECT_BINARY_DIR}/cfi_include)
  configure_file(${header} ${SYMTOEP_CFI_INCLUDE_DIR}/ISO_Fortran_binding.h COPYONLY)
  message(STATUS "ISO_Fortran_binding.h: ${header}, copied for the compilers that do not find it")
endif()
