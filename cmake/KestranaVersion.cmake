# Which build this is, read once at configure time: the project's version and,
# for a source that is a git checkout, the commit it was built from, as
# <version>+git<commit date, UTC, YYYYMMDD>.<short hash>
# (0.1.0+git20261212.1eea5fa). A source outside git (a tarball, a machine
# without git, a folder inside some other repository) gets the plain version.
#
# kestrana_read_version(<source dir> <project version> <prefix>) sets
#   <prefix>_VERSION       the text above
#   <prefix>_COMMIT        the commit's full hash; empty outside git
#   <prefix>_DATE          the commit's date in the form of a Debian changelog
#                          (RFC 2822, UTC); outside git the time of configuring
#                          (SOURCE_DATE_EPOCH when that is set)
#   <prefix>_GIT_FILES     the files git rewrites when the commit checked out
#                          changes (HEAD, the branch's ref, packed-refs); a
#                          build makes them configure dependencies, so a new
#                          commit or another checkout is never built under the
#                          old version
# It also runs as a script, which is how its test calls it:
# cmake -DSOURCE_DIR=... -DPROJECT_VERSION=... -P KestranaVersion.cmake
# prints the four, one a line (the files separated by ";").

function(kestrana_read_version source_dir project_version prefix)
  set(version ${project_version})
  set(commit "")
  set(files "")
  string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)

  find_program(KESTRANA_GIT git)
  if(KESTRANA_GIT)
    # Only the source's own repository counts, never one it merely sits in.
    execute_process(
      COMMAND ${KESTRANA_GIT} rev-parse --path-format=absolute --show-toplevel --git-dir
              --git-common-dir
      WORKING_DIRECTORY ${source_dir}
      RESULT_VARIABLE status OUTPUT_VARIABLE dirs ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(status EQUAL 0)
      string(REPLACE "\n" ";" dirs "${dirs}")
      list(GET dirs 0 top)
      file(REAL_PATH "${top}" top)
      file(REAL_PATH "${source_dir}" source)
    endif()
    if(status EQUAL 0 AND top STREQUAL source)
      list(GET dirs 1 git_dir)
      list(GET dirs 2 common_dir)
      # The date as the committer's clock read in UTC; C names of days and
      # months, whatever the machine's language.
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env TZ=UTC LC_ALL=C
                ${KESTRANA_GIT} -c log.showSignature=false show -s --abbrev=7
                "--date=format-local:%Y%m%d|%a, %d %b %Y %H:%M:%S +0000" --format=%H|%h|%cd HEAD
        WORKING_DIRECTORY ${source_dir}
        RESULT_VARIABLE status OUTPUT_VARIABLE head ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(status EQUAL 0 AND head MATCHES "^([0-9a-f]+)\\|([0-9a-f]+)\\|([0-9]+)\\|(.+)$")
        set(commit ${CMAKE_MATCH_1})
        set(version "${project_version}+git${CMAKE_MATCH_3}.${CMAKE_MATCH_2}")
        set(date "${CMAKE_MATCH_4}")
      endif()
      # A commit rewrites the branch's ref (loose, or in packed-refs once
      # packed; a ref not yet loose appears in its folder); a checkout
      # rewrites HEAD.
      list(APPEND files "${git_dir}/HEAD")
      if(EXISTS "${common_dir}/packed-refs")
        list(APPEND files "${common_dir}/packed-refs")
      endif()
      execute_process(COMMAND ${KESTRANA_GIT} symbolic-ref -q HEAD
                      WORKING_DIRECTORY ${source_dir}
                      RESULT_VARIABLE status OUTPUT_VARIABLE ref ERROR_QUIET
                      OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(status EQUAL 0)
        if(EXISTS "${common_dir}/${ref}")
          list(APPEND files "${common_dir}/${ref}")
        else()
          get_filename_component(ref_dir "${common_dir}/${ref}" DIRECTORY)
          if(EXISTS "${ref_dir}")
            list(APPEND files "${ref_dir}")
          endif()
        endif()
      endif()
    endif()
  endif()

  set(${prefix}_VERSION ${version} PARENT_SCOPE)
  set(${prefix}_COMMIT ${commit} PARENT_SCOPE)
  set(${prefix}_DATE ${date} PARENT_SCOPE)
  set(${prefix}_GIT_FILES ${files} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  kestrana_read_version(${SOURCE_DIR} ${PROJECT_VERSION} READ)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo
                  "${READ_VERSION}\n${READ_COMMIT}\n${READ_DATE}\n${READ_GIT_FILES}")
endif()
