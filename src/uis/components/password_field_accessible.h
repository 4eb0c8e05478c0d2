#pragma once

// What assistive technology learns of a password field: a password field (role EditableText,
// state passwordEdit) with its name, place and state, and no text at all. Qt Quick's own
// interface for a text input hands out the text it holds through its text interface even while
// the field draws bullets, so every text input gets Qt Quick's interface without its text, value
// and text interfaces while its echo mode hides what it holds (TextField { echoMode:
// TextInput.Password }, NoEcho or PasswordEchoOnEdit), read again at every question: a field
// whose echo mode is bound (set after its interface was first made) or shown and hidden again
// hides its text all the same. Its name is Accessible.name, or else (Qt Quick empties that name
// for a password field while assistive technology is active) a property `accessibleLabel` of the
// field, or else its placeholder text.
namespace PasswordFieldAccessible {

// Installs the accessibility factory, once. Factories installed later are asked first, so this
// comes after Qt Quick has installed its own (when the first QML file importing it is loaded),
// and before any password field is asked for its interface.
void install();

} // namespace PasswordFieldAccessible
