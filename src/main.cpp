// Entry point: builds the application context on its own thread with an 8 MiB stack, then
// hands over to the desktop shell. Every start-up failure ends the process with code 101.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "context/app_context.h"
#include "shell/shell.h"

namespace {

void* build_context(void* out) {
  try {
    *static_cast<const quill::AppContext**>(out) = &quill::generated_context();
  } catch (...) {
    std::fputs("the application context failed during creation\n", stderr);
    std::_Exit(101);
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const quill::AppContext* context = nullptr;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 8u * 1024u * 1024u);
  pthread_t thread;
  if (const int rc = pthread_create(&thread, &attributes, build_context, &context); rc != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(rc));
    return 101;
  }
  pthread_attr_destroy(&attributes);
  pthread_join(thread, nullptr);
  return quill::shell::run_shell(*context, argc, argv);
}
