# The checker, run on a small tree with three wrong includes, must fail and
# name each of them with its file and line.
execute_process(COMMAND ${CHECKER} ${FIXTURE} ${FIXTURE}/layers.txt
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(expected
"common/Text.h:3: common is plain C++ and may not include <QString>
link/Link.h:2: link may not include \"link/ui/View.h\" (folder link/ui)
shell/Shell.cpp:3: shell may not include \"pages/Page.h\" (folder pages)
3 include(s) break the layering written in ${FIXTURE}/layers.txt
")
if(NOT code EQUAL 1 OR NOT out STREQUAL expected)
    message(FATAL_ERROR "exit ${code}, printed:\n${out}${err}\nexpected exit 1 and:\n${expected}")
endif()
