/*
 * Rebuilds the text a log file should have and compares it with the text it really has. parse()
 * reads the date out of the title, has header() write the whole head again from it, checks the
 * footer, then cuts the body into rows and passes each one back through row(). The first
 * difference ends the reading and leaves a message in the result's error. The templates here must
 * therefore change together with the log's own output, down to tabs and line ends.
 */
#pragma once
// Reads the engine's HTML log files back, checking them against the log's templates.
#include <cstdio>
#include <string>
#include <vector>

namespace LogFile {

const std::string kFooter = "</TBODY></TABLE></FONT><FONT color=\"#999999\"></P></FONT></BODY></HTML>";

// The time is the whole cell of ten characters with its closing colon and blank, and the label
// comes without the colon that row() adds.
struct Row {
    std::string time;
    std::string colour;
    std::string label;
    std::string text;  // as written to the file (escaped)
};

// After an error the rows read before the bad one are still here, so check the error before
// relying on them.
struct Parsed {
    std::string error;  // empty when the file follows the templates
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    std::vector<Row> rows;
};

// Numbers are padded with zeros, so day 5 of month 3 reads "05.03.".
inline std::string header(int day, int month, int year, int hour, int minute, int second) {
    char title[128];
    std::snprintf(title, sizeof(title), "<TITLE>Game log for %02d.%02d.%04d, %02d:%02d:%02d</title></TITLE>\n", day,
                  month, year, hour, minute, second);
    return std::string("<HTML>\n<HEAD>\n") + title +
           "<BODY>\n<P><FONT face=\"Arial\" color=\"#999999\">\n"
           "<TABLE id=\"LogTable\" cellSpacing=\"0\" cellPadding=\"0\" border=\"0\">\n<TBODY>\n";
}

inline std::string row(const Row& r) {
    return "<TR>\n"
           "\t<TD width=\"12\" height=\"8\" valign=\"TOP\">\n"
           "\t\t<FONT color=\"#999999\" size=\"2\">" +
           r.time +
           "</FONT>\n"
           "\t</TD>\n"
           "\t<TD width=\"1800\" height=\"8\">\n"
           "\t\t<FONT size=\"2\">\n"
           "\t\t\t<FONT color=\"black\" size=\"2\"><STRONG><FONT color=\"" +
           r.colour + "\">" + r.label +
           ":</FONT></STRONG></FONT>\n"
           "\t\t\t" +
           r.text +
           "\t\t</FONT>\n"
           "\t</TD>\n"
           "</TR>\n";
}

// Accepts a form such as "12:34:56: "; only digits and separators are checked, not ranges, so
// "99:99:99: " passes as well.
inline bool isTime(const std::string& t) {
    if (t.size() != 10) return false;
    for (int i : {0, 1, 3, 4, 6, 7})
        if (t[i] < '0' || t[i] > '9') return false;
    return t[2] == ':' && t[5] == ':' && t[8] == ':' && t[9] == ' ';
}

// Splits the file into header, rows and footer; every row is rebuilt from the template and must
// match the file byte for byte.
inline Parsed parse(const std::string& content) {
    Parsed result;
    // This only fetches the numbers: sscanf takes unpadded ones and any run of white space, so the
    // exact form is left to the comparison with the rebuilt header.
    if (std::sscanf(content.c_str(), "<HTML>\n<HEAD>\n<TITLE>Game log for %d.%d.%d, %d:%d:%d", &result.day,
                    &result.month, &result.year, &result.hour, &result.minute, &result.second) != 6) {
        result.error = "no title line";
        return result;
    }
    const std::string head =
        header(result.day, result.month, result.year, result.hour, result.minute, result.second);
    if (content.compare(0, head.size(), head) != 0) {
        result.error = "header differs from the template";
        return result;
    }
    // The size is checked first because the subtraction would wrap around on a shorter file; it
    // also keeps header and footer from sharing bytes.
    if (content.size() < head.size() + kFooter.size() ||
        content.compare(content.size() - kFooter.size(), kFooter.size(), kFooter) != 0) {
        result.error = "file does not end with the footer";
        return result;
    }
    // The first footer found must be the one at the end; an earlier one means that rows were added
    // after a footer that was not overwritten.
    if (content.find(kFooter) != content.size() - kFooter.size()) {
        result.error = "footer written more than once";
        return result;
    }
    std::string body = content.substr(head.size(), content.size() - head.size() - kFooter.size());
    const std::string timeStart = "<TR>\n\t<TD width=\"12\" height=\"8\" valign=\"TOP\">\n\t\t<FONT color=\"#999999\" size=\"2\">";
    const std::string colourStart =
        "</FONT>\n\t</TD>\n\t<TD width=\"1800\" height=\"8\">\n\t\t<FONT size=\"2\">\n\t\t\t<FONT color=\"black\" "
        "size=\"2\"><STRONG><FONT color=\"";
    const std::string labelEnd = ":</FONT></STRONG></FONT>\n\t\t\t";
    const std::string rowEnd = "\t\t</FONT>\n\t</TD>\n</TR>\n";
    size_t at = 0;
    // An empty body is no error: it gives a result without rows.
    while (at < body.size()) {
        Row r;
        if (body.compare(at, timeStart.size(), timeStart) != 0) {
            // Rows are numbered from 0 by those already read, so "row 2" is the third.
            result.error = "row " + std::to_string(result.rows.size()) + " does not start with the template";
            return result;
        }
        r.time = body.substr(at + timeStart.size(), 10);
        size_t p = at + timeStart.size() + 10;
        if (body.compare(p, colourStart.size(), colourStart) != 0) {
            result.error = "row " + std::to_string(result.rows.size()) + ": bad time cell";
            return result;
        }
        p += colourStart.size();
        size_t q = body.find("\">", p);
        r.colour = body.substr(p, q - p);
        p = q + 2;
        q = body.find(labelEnd, p);
        // A missing label end is passed on as npos, so the one check below covers both a missing
        // label end and a missing row end.
        size_t end = q == std::string::npos ? q : body.find(rowEnd, q + labelEnd.size());
        if (end == std::string::npos) {
            result.error = "row " + std::to_string(result.rows.size()) + " is cut";
            return result;
        }
        r.label = body.substr(p, q - p);
        r.text = body.substr(q + labelEnd.size(), end - q - labelEnd.size());
        const size_t next = end + rowEnd.size();
        // The time needs its own check, since row() copies it back as it was read and the
        // comparison would match whatever it holds.
        if (!isTime(r.time) || body.compare(at, next - at, row(r)) != 0) {
            result.error = "row " + std::to_string(result.rows.size()) + " differs from the template";
            return result;
        }
        result.rows.push_back(r);
        at = next;
    }
    return result;
}

}  // namespace LogFile
