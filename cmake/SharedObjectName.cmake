# The name the dynamic loader knows a shared library by (its SONAME), for
# code that loads the library itself when it first needs it: the name the
# library was built against, not the development link.
function(dds_c_shared_object_name out library)
  get_filename_component(real "${library}" REALPATH)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p "${real}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0 OR NOT dump MATCHES "SONAME +([^ \n]+)")
    message(FATAL_ERROR "cannot read the SONAME of ${library} (objdump: ${CMAKE_OBJDUMP})")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
