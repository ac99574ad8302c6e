# Merges static libraries into one, so that a user of the SDK links a single archive.
#   cmake -DAR=<ar> -DRANLIB=<ranlib> -DOUTPUT=<archive> -DINPUTS=<a|b|...> -P merge_archives.cmake
# The inputs are copied under plain names first: ar's MRI scripts cannot quote a path.
foreach(name AR RANLIB OUTPUT INPUTS)
    if(NOT DEFINED ${name})
        message(FATAL_ERROR "merge_archives.cmake needs -D${name}=...")
    endif()
endforeach()

string(REPLACE "|" ";" INPUTS "${INPUTS}")
set(work "${OUTPUT}.parts")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
set(script "CREATE merged.a\n")
set(index 0)
foreach(input IN LISTS INPUTS)
    file(COPY_FILE "${input}" "${work}/part${index}.a")
    string(APPEND script "ADDLIB part${index}.a\n")
    math(EXPR index "${index} + 1")
endforeach()
string(APPEND script "SAVE\nEND\n")
file(WRITE "${work}/merge.mri" "${script}")

execute_process(COMMAND "${AR}" -M INPUT_FILE "${work}/merge.mri" WORKING_DIRECTORY "${work}"
    RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${AR} -M failed (${result}): ${errors}")
endif()
execute_process(COMMAND "${RANLIB}" "${work}/merged.a" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${RANLIB} failed (${result})")
endif()
file(RENAME "${work}/merged.a" "${OUTPUT}")
file(REMOVE_RECURSE "${work}")
