// screenXml.h - a small XML tree and its text, for the display files of the
// operator screens.
#ifndef MORVANE_SCREEN_XML_H
#define MORVANE_SCREEN_XML_H

#include <string>
#include <utility>
#include <vector>

struct XmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    std::vector<XmlElement> children;

    // Appends <name>text</name> and returns *this, for chains.
    XmlElement &add(const std::string &childName, const std::string &childText);
    XmlElement &add(XmlElement child);
};

// The document: the UTF-8 XML declaration, then the element indented by two
// blanks per level, one element per line.  Texts and attribute values are
// escaped: & < > " ' as entities; a control character XML 1.0 does not
// allow, or a byte that is not part of well-formed UTF-8, as '?'.
std::string xmlDocument(const XmlElement &root);

#endif  // MORVANE_SCREEN_XML_H
