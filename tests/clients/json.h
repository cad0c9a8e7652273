// A small JSON reader for the test SMSC's recordings: objects, arrays,
// strings (with \u escapes of the Basic Multilingual Plane), numbers,
// true, false and null. Enough for files that our own peer writes.
#ifndef TARVEX_TESTS_CLIENTS_JSON_H
#define TARVEX_TESTS_CLIENTS_JSON_H

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace json {

// Turns a JSON text into a tree of Value nodes by recursive descent. Parser::parse() hands the
// caller's Value to value(), which picks a branch by the next character, fills the matching field
// and calls itself for array items and object members. The methods share the offset pos_, which
// moves forward as text is consumed, so after a failure it shows roughly where parsing stopped.
// The parser holds a reference to the text, which must outlive it, and expects a freshly made
// Value, because null and false rest on the default fields.
struct Value {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Value> items;
    std::map<std::string, Value> members;

    bool has(const std::string &k) const { return kind == Object && members.count(k) != 0; }
    // A missing member or index reads as null, so that a test fails on the
    // comparison rather than here.
    const Value &operator[](const std::string &k) const
    {
        // One shared null serves the misses, so the returned reference stays valid and lookups can
        // be chained: v["a"]["b"] is null when "a" is missing.
        static const Value none;
        auto it = members.find(k);
        return it == members.end() ? none : it->second;
    }
    const Value &operator[](size_t i) const
    {
        static const Value none;
        return i < items.size() ? items[i] : none;
    }
    // Elements of an array or members of an object; a string gives 0, not its length.
    size_t size() const { return kind == Array ? items.size() : members.size(); }
    long long integer() const { return static_cast<long long>(number); }
};

class Parser {
public:
    explicit Parser(const std::string &s) : s_(s) {}

    // Parses the whole text; false with `error` set when it is not JSON.
    bool parse(Value &out, std::string &error)
    {
        // The comma runs blank() first, so trailing white space is accepted but other text after
        // the value is an error.
        bool ok = value(out) && (blank(), pos_ == s_.size());
        if (!ok)
            error = "bad JSON at offset " + std::to_string(pos_);
        return ok;
    }

private:
    const std::string &s_;
    size_t pos_ = 0;

    void blank()
    {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' ||
                                    s_[pos_] == '\t'))
            ++pos_;
    }
    bool eat(char c)
    {
        blank();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool word(const char *w)
    {
        std::string t(w);
        // compare() stops at the end of the text, so a cut-off "tru" simply differs and pos_ stays
        // put for the next attempt.
        if (s_.compare(pos_, t.size(), t) != 0)
            return false;
        pos_ += t.size();
        return true;
    }
    bool string(std::string &out)
    {
        if (!eat('"'))
            return false;
        while (pos_ < s_.size() && s_[pos_] != '"') {
            char c = s_[pos_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= s_.size())
                return false;
            char e = s_[pos_++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                if (pos_ + 4 > s_.size())
                    return false;
                unsigned long cp = std::strtoul(s_.substr(pos_, 4).c_str(), nullptr, 16);
                pos_ += 4;
                // UTF-8, as the text stood before it was escaped.
                if (cp < 0x80) {
                    out += static_cast<char>(cp);
                } else if (cp < 0x800) {
                    // U+00E9 takes this branch: 0xC0 | 3 gives 0xC3, then 0x80 | 0x29 gives 0xA9.
                    out += static_cast<char>(0xC0 | (cp >> 6));
                    out += static_cast<char>(0x80 | (cp & 0x3F));
                } else {
                    out += static_cast<char>(0xE0 | (cp >> 12));
                    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (cp & 0x3F));
                }
                break;
            }
            // An escaped quote, backslash or slash stands for itself.
            default: out += e; break;
            }
        }
        // The loop also ends when the text runs out, which leaves the string unclosed and so
        // fails.
        return pos_ < s_.size() && s_[pos_++] == '"';
    }
    bool value(Value &v)
    {
        blank();
        if (pos_ >= s_.size())
            return false;
        char c = s_[pos_];
        if (c == '{') {
            v.kind = Value::Object;
            ++pos_;
            if (eat('}'))
                return true;
            do {
                std::string k;
                blank();
                // The order matters: string() must have filled k before members[k] creates the
                // entry that value() parses into.
                if (!string(k) || !eat(':') || !value(v.members[k]))
                    return false;
            } while (eat(','));
            return eat('}');
        }
        if (c == '[') {
            v.kind = Value::Array;
            ++pos_;
            if (eat(']'))
                return true;
            do {
                v.items.emplace_back();
                if (!value(v.items.back()))
                    return false;
            } while (eat(','));
            return eat(']');
        }
        if (c == '"') {
            v.kind = Value::String;
            return string(v.text);
        }
        if (word("true")) {
            v.kind = Value::Bool;
            v.boolean = true;
            return true;
        }
        if (word("false")) {
            v.kind = Value::Bool;
            return true;
        }
        if (word("null"))
            return true;
        const char *start = s_.c_str() + pos_;
        char *end = nullptr;
        // strtod stops at the first character that is no part of a number; end equal to start
        // means that nothing was read.
        v.number = std::strtod(start, &end);
        if (end == start)
            return false;
        v.kind = Value::Number;
        pos_ += static_cast<size_t>(end - start);
        return true;
    }
};

} // namespace json

#endif
