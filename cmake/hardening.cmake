# Hardening for the Linux build: the program holds cap_net_bind_service and faces the network.
#   PIE                        the executable loads at a random address
#   -fstack-protector-strong   stack canaries in functions with arrays or address-taken locals
#   -D_FORTIFY_SOURCE=2        checked variants of the libc string and memory calls (needs -O1+)
#   -Wl,-z,relro,-z,now        relocations resolved at start-up, then the GOT is made read-only
#
# Left out of the sanitizer builds, whose run-time replaces the same libc calls that
# _FORTIFY_SOURCE wraps, and of the Windows cross build. tests/install/hardening_test.sh checks
# the built program.
option(CTRAY_HARDEN "Build hardened (PIE, stack protector, _FORTIFY_SOURCE, full RELRO)" ON)
# Tells the tests whether to expect a hardened program.
set(CTRAY_HARDENED OFF)

if(NOT CTRAY_HARDEN OR WIN32 OR NOT CTRAY_SANITIZE STREQUAL ""
   OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  return()
endif()

include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong)
# Only where the optimiser runs: glibc warns about _FORTIFY_SOURCE without it and does nothing.
# A value given in CXXFLAGS is replaced rather than redefined.
add_compile_options(
  "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
add_link_options(-Wl,-z,relro,-z,now)
set(CTRAY_HARDENED ON)
