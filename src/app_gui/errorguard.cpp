/*
 * Turns exceptions that escape an event handler into an error box, with unexpectedFailureText
 * wording those that are not a Failure.
 */
#include "app_gui/errorguard.h"

#include "app/apptitle.h"
#include "app/errortext.h"
#include "common/failure.h"
#include "common_gui/messagebox.h"

#include <exception>

namespace tervano::app {

void showFailure(QWidget* parent, const QString& message)
{
    common::showMessage(parent, runningApplicationTitle(), errorBoxText(message), common::MessageIcon::Error);
}

bool runGuarded(QWidget* parent, const std::function<void()>& handler)
{
    try {
        handler();
        return true;
    } catch (const common::Failure& failure) {
        showFailure(parent, failure.message());
    } catch (const std::exception& failure) {
        showFailure(parent, unexpectedFailureText(failure));
    }
    // Reached only from the two catch blocks; a thrown type that is neither leaves runGuarded
    // uncaught.
    return false;
}

} // namespace tervano::app
