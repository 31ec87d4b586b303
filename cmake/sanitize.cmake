# Builds for finding memory and undefined-behaviour faults: every target of the tree is built with
# AddressSanitizer and UndefinedBehaviorSanitizer (QUILLSTEAD_SANITIZE), and the fuzz targets under
# fuzz/ are added on top with libFuzzer (QUILLSTEAD_FUZZ, clang only). Each belongs in a build
# folder of its own; the ordinary build stays uninstrumented.
option(QUILLSTEAD_SANITIZE "Build every target with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(QUILLSTEAD_FUZZ "Build the libFuzzer targets in fuzz/ (clang; implies QUILLSTEAD_SANITIZE)" OFF)

if(QUILLSTEAD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QUILLSTEAD_FUZZ needs clang (libFuzzer); configure with CXX=clang++-16")
  endif()
  set(QUILLSTEAD_SANITIZE ON)
  # libstdc++ 12 offers <expected> only when __cpp_concepts reaches 202002L, the value that stands
  # for conditionally trivial special members (P0848). Clang implements those from version 16 but
  # raised the macro only in version 19, so older clangs are told what they can do.
  if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
    message(FATAL_ERROR "QUILLSTEAD_FUZZ needs clang 16 or later (std::expected of libstdc++)")
  elseif(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
    add_compile_options(-U__cpp_concepts -D__cpp_concepts=202002L)
  endif()
  # Every object gets the fuzzer's coverage counters; only the fuzz targets link its main.
  add_compile_options(-fsanitize=fuzzer-no-link)
  # qpdf 11.3's JSON.hh defaults a nested class's virtual destructor over std::vector<JSON> while
  # JSON is still incomplete, which clang refuses from C++20 on (vector's destructor is constexpr
  # there). qpdf 11.4 moved the definition after the class; this build reads the installed header
  # with that same change, from its own folder, and leaves the system's copy as it is.
  find_file(QUILLSTEAD_QPDF_JSON_HEADER qpdf/JSON.hh)
  if(QUILLSTEAD_QPDF_JSON_HEADER)
    file(READ ${QUILLSTEAD_QPDF_JSON_HEADER} qpdf_json)
    set(inline_destructor "        virtual ~JSON_array() = default;")
    string(FIND "${qpdf_json}" "${inline_destructor}" at_destructor)
    if(at_destructor GREATER -1)
      string(REPLACE "${inline_destructor}" "        virtual ~JSON_array();" qpdf_json "${qpdf_json}")
      string(FIND "${qpdf_json}" "class JSON\n" at_class)
      string(SUBSTRING "${qpdf_json}" ${at_class} -1 from_class)
      string(FIND "${from_class}" "\n};" class_end)
      math(EXPR split "${at_class} + ${class_end} + 3")
      string(SUBSTRING "${qpdf_json}" 0 ${split} head)
      string(SUBSTRING "${qpdf_json}" ${split} -1 tail)
      file(WRITE ${CMAKE_BINARY_DIR}/qpdf-compat/qpdf/JSON.hh
           "${head}\ninline JSON::JSON_array::~JSON_array() = default;\n${tail}")
      include_directories(BEFORE ${CMAKE_BINARY_DIR}/qpdf-compat)
    endif()
  endif()
endif()

if(QUILLSTEAD_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # The upload checker cannot bound its address space under AddressSanitizer, whose shadow memory
  # alone is larger than any sensible bound (uploads/bounded_check.h).
  add_compile_definitions(QUILLSTEAD_SANITIZE=1)
  # WebKitGTK's JavaScriptCore is built without type information, yet it runs the standard
  # library's shared-pointer release that this program also carries, so the dynamic-type check
  # reads its objects as invalid when the window's script context ends. The other checks stay.
  add_compile_options(-fno-sanitize=vptr)
  add_link_options(-fno-sanitize=vptr)
  # GCC's flow analysis sees the sanitizers' checks as paths that leave values unset and warns of
  # uninitialised use in the standard library's variant and string moves that the ordinary build
  # proves sound; that warning stays an error there.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()
