#pragma once
// The desktop shell: GTK application, the one frameless window, the WebKit view on the
// embedded page and the page's two commands. The only code that includes GTK.
#include "context/app_context.h"

namespace quill::shell {

// Runs the event loop until the window closes; answers the process exit code.
int run_shell(const AppContext& context, int argc, char** argv);

}  // namespace quill::shell
