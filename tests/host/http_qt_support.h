#pragma once

// Event-loop helpers for the service tests; the test program's QApplication
// comes from tests/support/qt_app.cpp.

#include <functional>

class QFileDialog;
class QString;

namespace TavrinTest {

// Spins the event loop until the condition holds or the time is up; returns the condition.
bool wait_until(const std::function<bool()>& condition, int timeout_ms = 10000);

// Lets the event loop run for the given time.
void pump_events(int ms);

// Ends a network test: waits for the replies to go, then deletes the access
// managers while the event loop still runs. Left to the application object's
// destruction, a manager's network thread leaves objects behind under load,
// which the leak checker of the sanitizer build reports.
void settle_network();

// True when widgets (and so dialogs) can be created in this test program.
bool widgets_available();

// Runs `answer` on the next file dialog that opens modally, from inside its
// nested loop. A dialog still open two seconds after the answer, or none at all
// within the timeout, is rejected so that no test can hang on it.
// Presses the dialog's accept button in effect (QFileDialog hides its override).
void accept_dialog(QFileDialog& dialog);

// Types the absolute path into the dialog's file name field and accepts it; the
// field is filled directly because selectFile leaves a focused field alone.
void choose_path(QFileDialog& dialog, const QString& path);

void answer_next_file_dialog(std::function<void(QFileDialog&)> answer, int timeout_ms = 10000);

}  // namespace TavrinTest
