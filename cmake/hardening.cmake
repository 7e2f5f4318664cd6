# The hardening flags of a distribution's build, for the code of the zarn
# binary (its core library and main): a position-independent executable,
# checked string and memory functions, canaries on the stack and
# relocations made read-only at start.  A flag is left out when the
# packager's CMAKE_CXX_FLAGS (from CXXFLAGS) or CMAKE_EXE_LINKER_FLAGS (from
# LDFLAGS) already choose its kind: their choice wins.  -DZARN_HARDENING=OFF
# leaves all of them to the packager.
include(CheckCXXSourceCompiles)

set(ZARN_HARDEN_COMPILE)
set(ZARN_HARDEN_LINK)

# Checked functions need the optimizer; some compilers turn them on by
# default already, and a second definition would be warned about.
if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
  set(CMAKE_REQUIRED_FLAGS -O2)
  check_cxx_source_compiles("
#ifdef _FORTIFY_SOURCE
#error the compiler defines _FORTIFY_SOURCE itself
#endif
int main() { return 0; }" ZARN_COMPILER_LEAVES_FORTIFY)
  unset(CMAKE_REQUIRED_FLAGS)
  if(ZARN_COMPILER_LEAVES_FORTIFY)
    list(APPEND ZARN_HARDEN_COMPILE $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  endif()
endif()
if(NOT CMAKE_CXX_FLAGS MATCHES "-f(no-)?stack-protector")
  list(APPEND ZARN_HARDEN_COMPILE -fstack-protector-strong)
endif()
if(NOT CMAKE_EXE_LINKER_FLAGS MATCHES "relro")
  list(APPEND ZARN_HARDEN_LINK LINKER:-z,relro)
endif()
if(NOT CMAKE_EXE_LINKER_FLAGS MATCHES "-z,?(now|lazy)")
  list(APPEND ZARN_HARDEN_LINK LINKER:-z,now)
endif()

# zarn_harden(target): the flags above for one target of the binary.
function(zarn_harden target)
  target_compile_options(${target} PRIVATE ${ZARN_HARDEN_COMPILE})
  target_link_options(${target} PRIVATE ${ZARN_HARDEN_LINK})
endfunction()
