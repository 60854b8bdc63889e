// bobWidgets.h - the widgets of Phoebus display files (.bob) that the
// operator screens use, as XML elements: a display of format 2.0.0 holding
// label 2.0.0, textupdate 2.0.0, textentry 3.0.0, led 2.0.0 and
// action_button 3.0.0 widgets.  Texts are escaped when the document is
// written (screenXml.h).
#ifndef MORVANE_BOB_WIDGETS_H
#define MORVANE_BOB_WIDGETS_H

#include <string>
#include <vector>

#include "screenXml.h"

// Where a widget sits, in pixels from the display's top left corner.
struct Box {
    int x;
    int y;
    int width;
    int height;
};

// A colour by the name Phoebus's colour table gives it, with its values for
// a table that lacks the name.
struct NamedColor {
    const char *name;
    int red;
    int green;
    int blue;
};
extern const NamedColor offColor;    // "Off": an LED that is off
extern const NamedColor onColor;     // "On": green
extern const NamedColor minorColor;  // "MINOR": the colour of a minor alarm
extern const NamedColor majorColor;  // "MAJOR": the colour of a major alarm

// One action of an action button.
struct ButtonAction {
    enum class Kind { writePv, openDisplay } kind;
    std::string target;  // the PV to write, or the display file to open
    std::string value;   // what write_pv writes
    std::string description;
};

XmlElement display(const std::string &name, int width, int height, std::vector<XmlElement> widgets);

XmlElement label(const std::string &name, const std::string &text, const Box &box);
// A label in the bold header font.
XmlElement heading(const std::string &name, const std::string &text, const Box &box);
XmlElement textUpdate(const std::string &name, const std::string &pv, const Box &box);
XmlElement textEntry(const std::string &name, const std::string &pv, const Box &box);
// Lit in onColour while the PV is not zero; its border shows the PV's alarm.
XmlElement led(const std::string &name, const std::string &pv, const NamedColor &litColor,
               const std::string &tooltip, const Box &box);
// With a confirmation text, the button asks before it acts.
XmlElement actionButton(const std::string &name, const std::string &text,
                        const std::vector<ButtonAction> &actions, const std::string &confirmation,
                        const Box &box);
// A write_pv button's own PV (its border shows that PV's alarm).
XmlElement actionButton(const std::string &name, const std::string &text, const std::string &pv,
                        const std::string &value, const std::string &confirmation, const Box &box);

#endif  // MORVANE_BOB_WIDGETS_H
