# Warnings for the project's own targets: thrumbelt_warnings(<target>)
function(thrumbelt_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
