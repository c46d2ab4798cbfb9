// The button that Return presses in a form: the login window, a sheet, a settings dialog. A
// key a field does not take (a line edit or a combo box passes Return on) travels up to the
// form, where it clicks the form's button, as a dialog's default button is clicked; the keypad's
// Enter counts as Return. A focused button is pressed with Space. Main thread only.
#pragma once

class QAbstractButton;
class QWidget;

namespace uikit {

// From now on Return in `form` (or in any control inside it that passes the key on) clicks
// `button` while the button is enabled and on screen. The link lives as long as the form; a
// second call for the same form names its new button.
void SetDefaultButton(QWidget& form, QAbstractButton& button);

} // namespace uikit
