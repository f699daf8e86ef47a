#pragma once

#include <string>
#include <vector>

// A message for the user in plain text: a heading over lines of body. Each front end gives it its
// look: the window a coloured heading over a rule, the terminal plain lines.
struct utMessage {
    // How the window sets a phrase of the body apart: in bold, or in red.
    enum class Mark { Strong, Alert };
    struct MarkedPhrase {
        std::string phrase;
        Mark mark = Mark::Strong;

        bool operator==(const MarkedPhrase&) const = default;
    };

    // Empty for a message of lines alone.
    std::string heading;
    // Lines ending in "\n" (or "\r\n"); an empty line separates paragraphs.
    std::string body;
    // Phrases of the body set apart wherever they occur.
    std::vector<MarkedPhrase> marked;

    bool Empty() const { return heading.empty() && body.find_first_not_of(" \t\r\n") == std::string::npos; }
    bool operator==(const utMessage&) const = default;
};
