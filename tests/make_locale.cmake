# Makes one locale from the C library's locale sources (Debian package "locales") into a folder of
# the build, for tests that run under it: cmake -DLOCALE=de_DE -DOUTPUT=<folder> -P make_locale.cmake
# A machine without the sources gets no locale, and those tests say they ran without it.
execute_process(COMMAND localedef -c -i ${LOCALE} -f UTF-8 ${OUTPUT}/${LOCALE}.UTF-8
                RESULT_VARIABLE made OUTPUT_QUIET ERROR_QUIET)
# localedef answers 1 for warnings about the sources; the locale is there all the same.
if(NOT EXISTS ${OUTPUT}/${LOCALE}.UTF-8/LC_NUMERIC)
  message(STATUS "the locale ${LOCALE}.UTF-8 could not be made (localedef answered ${made})")
endif()
