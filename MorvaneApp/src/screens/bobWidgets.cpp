// bobWidgets.cpp - Phoebus widgets as XML elements.
#include "bobWidgets.h"

#include <utility>

const NamedColor offColor = {"Off", 60, 100, 60};
const NamedColor onColor = {"On", 0, 255, 0};
const NamedColor minorColor = {"MINOR", 255, 128, 0};
const NamedColor majorColor = {"MAJOR", 255, 0, 0};

namespace {

XmlElement widget(const char *type, const char *version, const std::string &name, const Box &box)
{
    XmlElement element{"widget", {{"type", type}, {"version", version}}, "", {}};
    element.add("name", name)
        .add("x", std::to_string(box.x))
        .add("y", std::to_string(box.y))
        .add("width", std::to_string(box.width))
        .add("height", std::to_string(box.height));
    return element;
}

XmlElement color(const char *property, const NamedColor &named)
{
    XmlElement value{"color",
                     {{"name", named.name},
                      {"red", std::to_string(named.red)},
                      {"green", std::to_string(named.green)},
                      {"blue", std::to_string(named.blue)}},
                     "",
                     {}};
    return XmlElement{property, {}, "", {std::move(value)}};
}

XmlElement action(const ButtonAction &action)
{
    if (action.kind == ButtonAction::Kind::writePv) {
        XmlElement element{"action", {{"type", "write_pv"}}, "", {}};
        element.add("pv_name", action.target)
            .add("value", action.value)
            .add("description", action.description);
        return element;
    }
    XmlElement element{"action", {{"type", "open_display"}}, "", {}};
    element.add("file", action.target).add("target", "tab").add("description", action.description);
    return element;
}

}  // namespace

XmlElement display(const std::string &name, int width, int height, std::vector<XmlElement> widgets)
{
    XmlElement element{"display", {{"version", "2.0.0"}}, "", {}};
    element.add("name", name)
        .add("width", std::to_string(width))
        .add("height", std::to_string(height));
    for (XmlElement &child : widgets) {
        element.add(std::move(child));
    }
    return element;
}

XmlElement label(const std::string &name, const std::string &text, const Box &box)
{
    XmlElement element = widget("label", "2.0.0", name, box);
    element.add("text", text).add("vertical_alignment", "1");
    return element;
}

XmlElement heading(const std::string &name, const std::string &text, const Box &box)
{
    XmlElement element = label(name, text, box);
    XmlElement font{
        "font",
        {{"name", "Header 2"}, {"family", "Liberation Sans"}, {"style", "BOLD"}, {"size", "18.0"}},
        "",
        {}};
    element.add(XmlElement{"font", {}, "", {std::move(font)}});
    return element;
}

XmlElement textUpdate(const std::string &name, const std::string &pv, const Box &box)
{
    XmlElement element = widget("textupdate", "2.0.0", name, box);
    element.add("pv_name", pv).add("vertical_alignment", "1");
    return element;
}

XmlElement textEntry(const std::string &name, const std::string &pv, const Box &box)
{
    XmlElement element = widget("textentry", "3.0.0", name, box);
    element.add("pv_name", pv);
    return element;
}

XmlElement led(const std::string &name, const std::string &pv, const NamedColor &litColor,
               const std::string &tooltip, const Box &box)
{
    XmlElement element = widget("led", "2.0.0", name, box);
    element.add("pv_name", pv)
        .add("tooltip", tooltip)
        .add(color("off_color", offColor))
        .add(color("on_color", litColor))
        .add("border_alarm_sensitive", "true");
    return element;
}

XmlElement actionButton(const std::string &name, const std::string &text,
                        const std::vector<ButtonAction> &actions, const std::string &confirmation,
                        const Box &box)
{
    XmlElement element = widget("action_button", "3.0.0", name, box);
    XmlElement list{"actions", {}, "", {}};
    for (const ButtonAction &each : actions) {
        list.add(action(each));
    }
    element.add(std::move(list)).add("text", text);
    if (!confirmation.empty()) {
        // Under both names the switch goes by: a reader looks up only the
        // properties its widget has and skips the other.
        element.add("show_confirm_dialog", "true")
            .add("confirm_dialog", "true")
            .add("confirm_message", confirmation);
    }
    return element;
}

XmlElement actionButton(const std::string &name, const std::string &text, const std::string &pv,
                        const std::string &value, const std::string &confirmation, const Box &box)
{
    XmlElement element = actionButton(
        name, text, {{ButtonAction::Kind::writePv, pv, value, text + ": " + pv + " = " + value}},
        confirmation, box);
    element.add("pv_name", pv);
    return element;
}
