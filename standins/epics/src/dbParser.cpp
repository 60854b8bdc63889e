// dbParser.cpp - tokenizer and grammar of database files.
#include "dbParser.h"

#include <cctype>
#include <stdexcept>

namespace epicsStandin {
namespace {

// Parses database text by recursive descent with one token of lookahead: Parser asks Lexer for a
// Token at a time and builds definitions from them. Both report trouble by throwing SyntaxError,
// which parseDatabase catches and turns into the message and line of its result. A definition is
// appended only once it is complete, so those before the error survive and the broken one is
// dropped.
struct Token {
    enum Kind { word, string, punct, end } kind;
    std::string text;
    int line;
};

// Keeps the line apart from the message, so the loader can put it in its own prefix.
struct SyntaxError : std::runtime_error {
    SyntaxError(const std::string &what, int line) : std::runtime_error(what), line(line) {}
    int line;
};

// Refers to the caller's text without copying it, so the text must outlive the Lexer.
class Lexer {
public:
    explicit Lexer(const std::string &text) : text_(text) {}

    // At the end of the text every further call returns the end token again. Quoted strings get a
    // kind of their own, so a quoted "record" is not taken for the keyword.
    Token next()
    {
        skipBlanksAndComments();
        if (pos_ >= text_.size()) {
            return {Token::end, "end of file", line_};
        }
        const char c = text_[pos_];
        if (c == '"') {
            return quoted();
        }
        if (isPunct(c)) {
            ++pos_;
            return {Token::punct, std::string(1, c), line_};
        }
        return bare();
    }

private:
    static bool isPunct(char c) { return c == '(' || c == ')' || c == '{' || c == '}' || c == ','; }

    void skipBlanksAndComments()
    {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\n') {
                // The only place that counts lines. It suffices because no token runs across a
                // line break: bare words stop there, strings and macro references throw.
                ++line_;
                ++pos_;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++pos_;
            } else if (c == '#') {
                // Stops in front of the line break, leaving it for the outer loop to count.
                while (pos_ < text_.size() && text_[pos_] != '\n') {
                    ++pos_;
                }
            } else {
                return;
            }
        }
    }

    Token quoted()
    {
        const int startLine = line_;
        std::string value;
        ++pos_;
        while (pos_ < text_.size() && text_[pos_] != '"') {
            char c = text_[pos_++];
            if (c == '\n') {
                throw SyntaxError("line break inside a quoted string", startLine);
            }
            // Only an escaped quote or backslash loses its backslash; a backslash before another
            // character stays in the value.
            if (c == '\\' && pos_ < text_.size() && (text_[pos_] == '"' || text_[pos_] == '\\')) {
                c = text_[pos_++];
            }
            value += c;
        }
        if (pos_ >= text_.size()) {
            throw SyntaxError("unterminated quoted string", startLine);
        }
        ++pos_;
        return {Token::string, value, startLine};
    }

    // A bare word runs to a blank or a punctuation mark; a macro reference
    // inside it is taken whole, whatever brackets or commas it holds.
    Token bare()
    {
        // next() comes here only on a character that can start a word, so at least one is consumed
        // and the parser always moves on.
        std::string value;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '$' && pos_ + 1 < text_.size() &&
                (text_[pos_ + 1] == '(' || text_[pos_ + 1] == '{')) {
                value += macroReference();
            } else if (std::isspace(static_cast<unsigned char>(c)) || isPunct(c) || c == '"' ||
                       c == '#') {
                break;
            } else {
                value += c;
                ++pos_;
            }
        }
        return {Token::word, value, line_};
    }

    // Returns the reference with its brackets, counting nested ones of the same kind: in $(A=$(B))
    // the depth goes 1, 2, 1, 0 and the whole text is taken. Brackets of the other kind are not
    // counted.
    std::string macroReference()
    {
        const char opener = text_[pos_ + 1];
        const char closer = opener == '(' ? ')' : '}';
        const std::size_t start = pos_;
        int depth = 0;
        // Starts on the opening bracket, so the depth is 1 before a closing one can be met.
        for (pos_ += 1; pos_ < text_.size(); ++pos_) {
            if (text_[pos_] == '\n') {
                break;
            }
            if (text_[pos_] == opener) {
                ++depth;
            } else if (text_[pos_] == closer && --depth == 0) {
                ++pos_;
                return text_.substr(start, pos_ - start);
            }
        }
        throw SyntaxError("unterminated macro reference", line_);
    }

    const std::string &text_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

// token_ is always the next token not yet consumed; the constructor fetches the first. That fetch
// can already throw, so construction belongs inside the try block.
class Parser {
public:
    explicit Parser(const std::string &text) : lexer_(text) { advance(); }

    void parseFile(std::vector<DbRecordDefinition> &records)
    {
        while (token_.kind != Token::end) {
            if (token_.kind == Token::word &&
                (token_.text == "record" || token_.text == "grecord")) {
                records.push_back(recordDefinition());
            } else {
                unexpected("record");
            }
        }
    }

private:
    void advance() { token_ = lexer_.next(); }

    [[noreturn]] void unexpected(const std::string &expected) const
    {
        throw SyntaxError("expected " + expected + " but found '" + token_.text + "'", token_.line);
    }

    void expectPunct(char c)
    {
        // The kind is tested too, since a quoted "(" has the same text as the bracket.
        if (token_.kind != Token::punct || token_.text[0] != c) {
            unexpected(std::string("'") + c + "'");
        }
        advance();
    }

    // Accepts bare and quoted texts alike, including an empty quoted one. The text is copied
    // before advance() replaces the token.
    std::string value(const char *what)
    {
        if (token_.kind != Token::word && token_.kind != Token::string) {
            unexpected(what);
        }
        std::string text = token_.text;
        advance();
        return text;
    }

    // "(first, second)"
    std::pair<std::string, std::string> pair(const char *first, const char *second)
    {
        expectPunct('(');
        std::string a = value(first);
        expectPunct(',');
        std::string b = value(second);
        expectPunct(')');
        return {a, b};
    }

    DbRecordDefinition recordDefinition()
    {
        DbRecordDefinition record;
        record.line = token_.line;
        advance();
        auto [type, name] = pair("a record type", "a record name");
        record.type = type;
        record.name = name;
        // The body is optional: record(ai, "x") alone gives a definition without items.
        if (token_.kind == Token::punct && token_.text == "{") {
            advance();
            // A missing closing brace cannot loop forever, because item() throws on the end token.
            while (!(token_.kind == Token::punct && token_.text == "}")) {
                record.items.push_back(item());
            }
            advance();
        }
        return record;
    }

    DbItem item()
    {
        if (token_.kind != Token::word || (token_.text != "field" && token_.text != "info")) {
            unexpected("field, info or '}'");
        }
        const DbItem::Kind kind = token_.text == "field" ? DbItem::field : DbItem::info;
        const int line = token_.line;
        advance();
        auto [name, text] =
            pair(kind == DbItem::field ? "a field name" : "an info name", "a value");
        return {kind, name, text, line};
    }

    Lexer lexer_;
    Token token_{Token::end, "", 0};
};

}  // namespace

DbParse parseDatabase(const std::string &text)
{
    DbParse result;
    try {
        Parser(text).parseFile(result.records);
    } catch (const SyntaxError &error) {
        result.syntaxError = error.what();
        result.errorLine = error.line;
    }
    return result;
}

}  // namespace epicsStandin
