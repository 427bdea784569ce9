# The language and the warnings of every build of the project: the native
# one (the root CMakeLists.txt) and the browser's (host/web).
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

option(QUADROVEX_WERROR "Treat warnings as errors" OFF)

add_compile_options(-Wall -Wextra)
if(QUADROVEX_WERROR)
  add_compile_options(-Werror)
endif()
