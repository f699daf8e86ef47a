#pragma once

#include <memory>
#include <string>
#include <vector>

class mcPostVariable;

// One piece of a section line: literal text, a character constant or a variable instance.
class mcPostLineItem {
public:
    virtual ~mcPostLineItem() = default;
    // The text to write, or null; `changed` tells whether it changed since it was last written.
    virtual const std::string* Text(bool& changed) = 0;
    // Whether the item is written even when it has not changed.
    virtual bool Always() const = 0;
};

class mcPostTextItem final : public mcPostLineItem {
public:
    explicit mcPostTextItem(std::string text) : m_text(std::move(text)) {}
    const std::string* Text(bool& changed) override;
    bool Always() const override { return true; }

private:
    std::string m_text;
};

// One byte with a code from 1 to 255.
class mcPostCharItem final : public mcPostLineItem {
public:
    explicit mcPostCharItem(unsigned char code) : m_text(1, static_cast<char>(code)) {}
    const std::string* Text(bool& changed) override;
    bool Always() const override { return true; }

private:
    std::string m_text;
};

class mcPostVariableItem final : public mcPostLineItem {
public:
    explicit mcPostVariableItem(mcPostVariable& variable) : m_variable(variable) {}
    const std::string* Text(bool& changed) override;
    bool Always() const override;

private:
    mcPostVariable& m_variable;
};

// A line template of a section; its line ending is part of its items.
class mcPostLine {
public:
    void Add(std::unique_ptr<mcPostLineItem> item) { m_items.push_back(std::move(item)); }
    std::size_t ItemCount() const { return m_items.size(); }
    // Appends the line to `out`: every item that has text and has changed or is always written. Asking a
    // variable for its text clears its changed flag, written or not.
    void Write(std::string& out);

private:
    std::vector<std::unique_ptr<mcPostLineItem>> m_items;
};

// A named list of line templates (HEADER, FEED_MOVE, ...).
class mcPostSection {
public:
    explicit mcPostSection(std::string name) : m_name(std::move(name)) {}

    const std::string& Name() const { return m_name; }
    void AddLine(mcPostLine line) { m_lines.push_back(std::move(line)); }
    std::vector<mcPostLine>& Lines() { return m_lines; }

private:
    std::string m_name;
    std::vector<mcPostLine> m_lines;
};
