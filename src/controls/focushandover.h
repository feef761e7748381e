#pragma once
// A button that turns itself off (its press used up the room it adds to: a list at its limit, a
// chain that is full) would hand the keyboard on along the tab chain, often to the button beside
// it that removes, clears or deletes; the next press of the same key would then remove what the
// user was adding. Such a button hands the keyboard to a control that changes nothing instead.

class QWidget;

namespace kvr::controls {

// Whenever Button is turned off while it holds the keyboard (whoever turns it off), the keyboard
// goes to Keeper, the list the button works on, or nowhere when Keeper cannot take it now; never
// on to the next control.
void handFocusOnDisable(QWidget& Button, QWidget& Keeper);

} // namespace kvr::controls
