// screenXml.cpp - writing the XML tree.
#include "screenXml.h"

namespace {

// The length of the well-formed UTF-8 sequence at text[at], 0 if there is
// none (a stray continuation byte, an overlong form, a surrogate, a code
// point beyond U+10FFFF, or a sequence cut short).
size_t utf8SequenceLength(const std::string &text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    unsigned codePoint = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0u) != 0x80u) {
            return 0;
        }
        codePoint = (codePoint << 6) | (byte(at + i) & 0x3Fu);
    }
    const unsigned smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < smallest[length] || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint == 0xFFFE ||
        codePoint == 0xFFFF) {
        return 0;
    }
    return length;
}

void appendEscaped(std::string &out, const std::string &text)
{
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        const auto code = static_cast<unsigned char>(c);
        switch (c) {
        case '&':
            out += "&amp;";
            continue;
        case '<':
            out += "&lt;";
            continue;
        case '>':
            out += "&gt;";
            continue;
        case '"':
            out += "&quot;";
            continue;
        case '\'':
            out += "&apos;";
            continue;
        default:
            break;
        }
        if (code < 0x20) {
            out += (c == '\t' || c == '\n' || c == '\r') ? c : '?';
        } else if (code < 0x7F) {
            out += c;
        } else if (code == 0x7F) {
            out += '?';
        } else if (const size_t length = utf8SequenceLength(text, at)) {
            out.append(text, at, length);
            at += length - 1;
        } else {
            out += '?';
        }
    }
}

void appendElement(std::string &out, const XmlElement &element, size_t depth)
{
    out.append(2 * depth, ' ');
    out += '<';
    out += element.name;
    for (const auto &[name, value] : element.attributes) {
        out += ' ';
        out += name;
        out += "=\"";
        appendEscaped(out, value);
        out += '"';
    }
    if (element.children.empty() && element.text.empty()) {
        out += "/>\n";
        return;
    }
    out += '>';
    if (element.children.empty()) {
        appendEscaped(out, element.text);
    } else {
        out += '\n';
        for (const XmlElement &child : element.children) {
            appendElement(out, child, depth + 1);
        }
        out.append(2 * depth, ' ');
    }
    out += "</";
    out += element.name;
    out += ">\n";
}

}  // namespace

XmlElement &XmlElement::add(const std::string &childName, const std::string &childText)
{
    children.push_back(XmlElement{childName, {}, childText, {}});
    return *this;
}

XmlElement &XmlElement::add(XmlElement child)
{
    children.push_back(std::move(child));
    return *this;
}

std::string xmlDocument(const XmlElement &root)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    appendElement(out, root, 0);
    return out;
}
