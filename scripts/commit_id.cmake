# Writes the git commit the build is made from into a source file; the file
# is rewritten only when the commit (or the clean/dirty state) changed, so an
# unchanged tree rebuilds nothing. Outside a git checkout the commit is
# "unknown".
# Usage: cmake -DSOURCE_DIR=... -DOUTPUT=... -P commit_id.cmake
set(commit "unknown")
find_package(Git QUIET)
if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
                    OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE rc ERROR_QUIET)
    if(rc EQUAL 0 AND head MATCHES "^[0-9a-f]+$")
        set(commit "${head}")
        # Without optional locks: a build never holds the index's lock.
        execute_process(COMMAND ${GIT_EXECUTABLE} --no-optional-locks -C ${SOURCE_DIR}
                                status --porcelain --untracked-files=no
                        OUTPUT_VARIABLE changes RESULT_VARIABLE rc ERROR_QUIET)
        if(rc EQUAL 0 AND NOT changes STREQUAL "")
            string(APPEND commit "-dirty")
        endif()
    endif()
endif()
set(text "// Written by scripts/commit_id.cmake at build time.\n")
string(APPEND text "#include \"common/Version.h\"\n\n")
string(APPEND text "std::string_view mzt::common::BuildCommit() {\n")
string(APPEND text "    return \"${commit}\";\n}\n")
if(EXISTS ${OUTPUT})
    file(READ ${OUTPUT} old)
    if(old STREQUAL text)
        return()
    endif()
endif()
file(WRITE ${OUTPUT} "${text}")
