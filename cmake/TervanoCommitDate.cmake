# The commit's date in seconds since 1970, so that two builds of one commit carry the same
# dates: SOURCE_DATE_EPOCH when given; in a checkout of this tree, its commit's date; in a
# source archive made by git archive, the date the archive wrote into cmake/commit-date.txt.
# git is asked only when this tree is the top of its own repository: an archive unpacked
# inside another repository would otherwise get that repository's commit. Empty when none of
# these is there.
function(tervano_commit_epoch out)
  set(epoch "")
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch $ENV{SOURCE_DATE_EPOCH})
  else()
    execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} rev-parse --show-toplevel
                    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE result ERROR_QUIET)
    file(REAL_PATH ${PROJECT_SOURCE_DIR} here)
    if(result EQUAL 0 AND top STREQUAL here)
      execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                      RESULT_VARIABLE result ERROR_QUIET)
      if(NOT result EQUAL 0)
        set(epoch "")
      endif()
    else()
      file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/commit-date.txt archived LIMIT_COUNT 1)
      # Outside an archive the file still holds git's placeholder.
      if(archived MATCHES "^[0-9]+$")
        set(epoch ${archived})
      endif()
    endif()
  endif()
  set(${out} "${epoch}" PARENT_SCOPE)
endfunction()
