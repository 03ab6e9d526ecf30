#include "ResourceManager/XMLDocument.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include <tinyxml.h>

#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "ResourceManager/DataStream.h"
#include "ResourceManager/ResourceManager.h"
#include "Utilities/FileUtilities.h"
#include "Utilities/Scramble.h"

namespace QOREngine {

namespace {

// TinyXML's white-space condensing is a process-wide switch. It stays at TinyXML's default:
// element texts are trimmed and their blank runs become one space, while attribute values keep
// every blank. The printer writes the blanks of an element text that condensing would change as
// character references, so the engine's own documents read back byte for byte.
void condenseElementText() {
    static std::once_flag once;
    std::call_once(once, [] { TiXmlBase::SetCondenseWhiteSpace(true); });
}

bool isXMLBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

void appendReference(std::string& out, char c) {
    out += "&#";
    out += std::to_string(static_cast<unsigned char>(c));
    out += ';';
}

// With escapeMarkup: & < > " as entities, a zero byte and a carriage return as character
// references (the reader stops at a raw zero and turns a raw CR into LF), and in element texts
// every blank but a single space between two other characters (condensing would change it).
void appendEscaped(std::string& out, const std::string& text, bool escapeMarkup, bool elementText = false) {
    if (!escapeMarkup) {
        out += text;
        return;
    }
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\0':
            case '\r': appendReference(out, c); break;
            default:
                if (elementText && isXMLBlank(c) &&
                    (c != ' ' || i == 0 || i + 1 == n || isXMLBlank(text[i - 1]) || isXMLBlank(text[i + 1])))
                    appendReference(out, c);
                else
                    out += c;
                break;
        }
    }
}

// What makes a document unfit for the parser, found by one linear scan before parsing: nesting
// deeper than kMaxDepth (the parser recurses once per level), more than kMaxAttributes attributes
// on one element (the parser's duplicate look-up is quadratic). "" when the text may be parsed;
// a text that is not well formed is left to the parser to refuse.
std::string structureProblem(const std::string& text) {
    const size_t n = text.size();
    size_t depth = 0;
    size_t i = 0;
    auto skipPast = [&](const char* end) {
        const size_t at = text.find(end, i);
        i = at == std::string::npos ? n : at + std::strlen(end);
    };
    while (i < n) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        if (text.compare(i, 4, "<!--") == 0) {
            i += 4;
            skipPast("-->");
        } else if (text.compare(i, 9, "<![CDATA[") == 0) {
            i += 9;
            skipPast("]]>");
        } else if (i + 1 < n && (text[i + 1] == '?' || text[i + 1] == '!')) {
            skipPast(">");
        } else if (i + 1 < n && text[i + 1] == '/') {
            if (depth > 0) --depth;
            skipPast(">");
        } else {
            // An opening tag: its attributes (one '=' each outside quoted values) up to its '>'.
            size_t attributes = 0;
            char quote = 0;
            size_t j = i + 1;
            for (; j < n; ++j) {
                const char c = text[j];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '=') {
                    ++attributes;
                } else if (c == '>') {
                    break;
                }
            }
            if (attributes > XMLDocument::kMaxAttributes)
                return "more than " + std::to_string(XMLDocument::kMaxAttributes) + " attributes on one element";
            if (j >= n) break;
            if (text[j - 1] != '/' && ++depth > XMLDocument::kMaxDepth)
                return "nested deeper than " + std::to_string(XMLDocument::kMaxDepth) + " levels";
            i = j + 1;
        }
    }
    return std::string();
}

XMLDocument::SyncFunction g_sync = &::fsync;

// The temporary file of a save that failed. When it cannot be removed it stays for the next
// start's clean-up of abandoned temporary files, which takes it once no save holds it.
void removeTemporary(const std::string& temporary) {
    if (::unlink(temporary.c_str()) == 0 || errno == ENOENT) return;
    QOR_LOG_ERROR("The temporary file %s of a failed save could not be removed: %s", temporary.c_str(),
                  std::strerror(errno));
}

std::string tooLarge(uint64_t size) {
    return "larger than " + std::to_string(XMLDocument::kMaxBytes / (1024 * 1024)) + " MB (" + std::to_string(size) +
           " bytes)";
}

// CR LF and lone CR become LF, in place; returns the new length.
size_t normaliseLineEnds(char* buffer, size_t length) {
    size_t q = 0;
    for (size_t p = 0; p < length; ++p) {
        if (buffer[p] == '\r') {
            buffer[q++] = '\n';
            if (p + 1 < length && buffer[p + 1] == '\n') ++p;
        } else {
            buffer[q++] = buffer[p];
        }
    }
    return q;
}

}  // namespace

std::string EscapeXMLText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    appendEscaped(out, text, true);
    return out;
}

// --- attributes and elements ---------------------------------------------------------------

std::string XMLDocument::XMLAttribute::GetString() const { return name + "=\"" + value + "\""; }

void XMLDocument::XMLElement::AddAttribute(const std::string& name, const std::string& value) {
    m_attributes.push_back(std::make_shared<XMLAttribute>(name, value));
}

XMLDocument::AttributePtr XMLDocument::XMLElement::GetAttribute(const std::string& name) const {
    for (const AttributePtr& attribute : m_attributes)
        if (attribute->name == name) return attribute;
    const bool success = false;
    QOR_ASSERT(success);
    return nullptr;
}

bool XMLDocument::XMLElement::HasAttribute(const std::string& name) const {
    for (const AttributePtr& attribute : m_attributes)
        if (attribute->name == name) return true;
    return false;
}

std::string XMLDocument::XMLElement::GetAttributeValue(const std::string& name, const std::string& fallback) const {
    for (const AttributePtr& attribute : m_attributes)
        if (attribute->name == name) return attribute->value;
    return fallback;
}

bool XMLDocument::XMLElement::addChild(const ElementPtr& child) {
    if (!child) return false;
    // Under itself or under one of its own descendants would make a cycle: refused. The walk
    // covers the child's subtree once, shared elements included.
    std::vector<const XMLElement*> pending{child.get()};
    std::unordered_set<const XMLElement*> seen;
    while (!pending.empty()) {
        const XMLElement* element = pending.back();
        pending.pop_back();
        if (element == this) {
            QOR_LOG_ERROR("The XML element <%s> cannot contain itself or an element that holds it.", m_name.c_str());
            return false;
        }
        if (!seen.insert(element).second) continue;
        for (const ElementPtr& next : element->m_children) pending.push_back(next.get());
    }
    m_children.push_back(child);
    return true;
}

void XMLDocument::XMLElement::AddElement(XMLElement* element) {
    if (element) m_children.push_back(ElementPtr(element));
}

XMLDocument::XMLElement::~XMLElement() {
    // A deep chain is released here level by level instead of by one destructor call per level.
    std::vector<ElementPtr> pending;
    pending.swap(m_children);
    while (!pending.empty()) {
        ElementPtr element = std::move(pending.back());
        pending.pop_back();
        if (element && element.use_count() == 1) {
            for (ElementPtr& next : element->m_children) pending.push_back(std::move(next));
            element->m_children.clear();
        }
    }
}

std::string XMLDocument::XMLElement::GetString(const std::string& indent) const {
    std::string out;
    Print(out, indent, false);
    return out;
}

void XMLDocument::XMLElement::Print(std::string& out, const std::string& indent, bool escapeMarkup) const {
    // Iterative, and the indentation stops growing past the depth a document may have, so the
    // printed size stays linear in the number of elements whatever the depth.
    auto pad = [&](size_t level) {
        out += indent;
        out.append(4 * std::min(level, XMLDocument::kMaxDepth), ' ');
    };
    // Writes the opening tag (and the value); false for an empty element, written whole as "/>".
    auto open = [&](const XMLElement& e, size_t level) {
        pad(level);
        out += '<';
        out += e.m_name;
        for (const AttributePtr& attribute : e.m_attributes) {
            out += ' ';
            out += attribute->name;
            out += "=\"";
            appendEscaped(out, attribute->value, escapeMarkup);
            out += '"';
        }
        if (e.m_value.empty() && e.m_children.empty()) {
            out += "/>";
            return false;
        }
        out += '>';
        if (!e.m_value.empty())
            appendEscaped(out, e.m_value, escapeMarkup, true);
        else
            out += '\n';
        return true;
    };
    auto close = [&](const XMLElement& e, size_t level) {
        if (e.m_value.empty()) pad(level);
        out += "</";
        out += e.m_name;
        out += '>';
    };
    struct Frame {
        const XMLElement* element;
        size_t next;
    };
    std::vector<Frame> stack;
    if (open(*this, 0)) stack.push_back({this, 0});
    while (!stack.empty()) {
        const size_t level = stack.size() - 1;
        Frame& frame = stack.back();
        if (frame.next < frame.element->m_children.size()) {
            const XMLElement* child = frame.element->m_children[frame.next++].get();
            if (open(*child, level + 1))
                stack.push_back({child, 0});
            else
                out += '\n';
            continue;
        }
        close(*frame.element, level);
        stack.pop_back();
        if (!stack.empty()) out += '\n';
    }
}

// --- documents ------------------------------------------------------------------------------

XMLDocument::XMLDocument(const std::string& rootName) : m_root(std::make_shared<XMLElement>(rootName)) {}

XMLDocument::~XMLDocument() = default;

std::string XMLDocument::GetText(bool escapeMarkup) const {
    std::string out;
    m_root->Print(out, "", escapeMarkup);
    return out;
}

bool XMLDocument::Load(const Ptr<DataStream>& stream, const std::string& key) {
    if (!stream || !stream->isOpened()) {
        m_errorId = TiXmlBase::TIXML_ERROR_OPENING_FILE;
        return false;
    }
    const int64_t size = stream->getSize64() - stream->tell64();
    if (size > static_cast<int64_t>(kMaxBytes)) {
        QOR_LOG_ERROR("The XML document '%s' is refused: %s.", stream->getName().c_str(),
                      tooLarge(static_cast<uint64_t>(size)).c_str());
        m_errorId = TiXmlBase::TIXML_ERROR_PARSING_ELEMENT;
        return false;
    }
    const std::vector<uint8_t> bytes = stream->readRemaining();
    return parse(std::string(bytes.begin(), bytes.end()), key, stream->getName());
}

namespace {
// More than the longest UTF-8 step (3 bytes past its lead byte) plus the longest entity name the
// parser compares at the place it lands ("&quot;").
const size_t kParserPadding = 16;
}  // namespace

std::string XMLDocument::LimitProblem(const std::string& text) {
    if (text.size() > kMaxBytes) return tooLarge(text.size());
    return structureProblem(text);
}

bool XMLDocument::LoadFromText(std::string text, const std::string& key) {
    return parse(std::move(text), key, "(text)");
}

bool XMLDocument::parse(std::string text, const std::string& key, const std::string& origin) {
    std::string problem;
    if (text.size() > kMaxBytes) problem = tooLarge(text.size());
    if (problem.empty() && !key.empty()) ScrambleString(text, key);
    if (problem.empty()) {
        text.resize(normaliseLineEnds(text.empty() ? nullptr : &text[0], text.size()));
        problem = LimitProblem(text);
    }
    if (!problem.empty()) {
        QOR_LOG_ERROR("The XML document '%s' is refused: %s.", origin.c_str(), problem.c_str());
        m_errorId = TiXmlBase::TIXML_ERROR_PARSING_ELEMENT;
        return false;
    }

    // TinyXML steps over a UTF-8 sequence by the length its lead byte announces, so a lead byte
    // among the last bytes of a text carried the parser past the terminating zero and it read
    // beyond the buffer. Zero bytes after the text stop it there, whatever it skipped.
    text.append(kParserPadding, '\0');

    condenseElementText();
    TiXmlDocument parsed;
    parsed.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    if (parsed.Error()) {
        m_errorId = parsed.ErrorId();
        return false;
    }
    const TiXmlElement* rootSource = parsed.RootElement();
    if (!rootSource) {
        m_errorId = TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY;
        return false;
    }
    m_errorId = 0;
    auto root = std::make_shared<XMLElement>(rootSource->ValueStr());
    LoadElementData(root.get(), rootSource);
    m_root = root;
    return true;
}

bool XMLDocument::LoadFromFile(const std::string& path, const std::string& key) {
    return Load(FileDataStream::open(path), key);
}

bool XMLDocument::LoadFromResource(const std::string& path, const std::string& key) {
    return Load(INSTANCE(ResourceManager)->openDataStream(path), key);
}

void XMLDocument::LoadElementData(XMLElement* element, const TiXmlElement* source) {
    const TiXmlElement* element_from = source;
    if (!QOR_CHECK(element_from) || !element) return;
    const TiXmlNode* first = source->FirstChild();
    if (first && first->ToText()) element->SetValue(first->ValueStr());
    for (const TiXmlAttribute* a = source->FirstAttribute(); a; a = a->Next())
        element->AddAttribute(a->NameTStr(), a->ValueStr());
    for (const TiXmlElement* c = source->FirstChildElement(); c; c = c->NextSiblingElement()) {
        // Added while still empty, so the cycle check has nothing to walk.
        auto child = std::make_shared<XMLElement>(c->ValueStr());
        element->addChild(child);
        LoadElementData(child.get(), c);
    }
}

bool XMLDocument::RemoveAbandonedTemporary(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // Held while it is removed: a save that made the file just now sees it gone and makes another.
    const bool abandoned = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const bool removed = abandoned && ::unlink(path.c_str()) == 0;
    if (abandoned && !removed)
        QOR_LOG_WARNING("The temporary file %s left by an interrupted save could not be removed: %s", path.c_str(),
                        std::strerror(errno));
    ::close(fd);
    return removed;
}

XMLDocument::SyncFunction XMLDocument::SetSyncFunction(SyncFunction sync) {
    SyncFunction previous = g_sync;
    g_sync = sync ? sync : &::fsync;
    return previous;
}

bool XMLDocument::Save(const std::string& path, const std::string& key) { return SaveText(GetText(true), path, key); }

bool XMLDocument::SaveText(std::string text, const std::string& path, const std::string& key) {
    // What the reader would refuse is not written: the file keeps what it held.
    const std::string problem = LimitProblem(text);
    if (!problem.empty()) {
        QOR_LOG_ERROR("The XML document %s is not saved: the reader would refuse it (%s).", path.c_str(), problem.c_str());
        return false;
    }
    // Keyed scrambling loses zero bytes: such a document could not be read back.
    if (!key.empty() && text.find('\0') != std::string::npos) {
        QOR_LOG_ERROR("The XML document %s holds a zero byte and cannot be saved with a key.", path.c_str());
        return false;
    }
    const std::string folder = GetParentFolderPath(path);
    if (!folder.empty() && !IsDirectory(folder)) CreateDirectories(folder);

    std::string temporary;
    int fd = -1;
    int openError = 0;
    for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
        temporary = path + ".XXXXXX";
        fd = mkstemp(&temporary[0]);
        if (fd < 0) {
            openError = errno;
            break;
        }
        // Locked until it has its final name, so that another start's clean-up of files left by a
        // dead process leaves it alone. A file system without locks is written all the same.
        if (::flock(fd, LOCK_EX) != 0 && errno != ENOLCK && errno != EOPNOTSUPP && errno != EINVAL) {
            openError = errno;
            ::close(fd);
            removeTemporary(temporary);
            fd = -1;
            continue;
        }
        // One removed in the moment before the lock is a file with no name: made again. One that
        // cannot be looked at goes, as any file of a failed save.
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            openError = errno;
            ::close(fd);
            removeTemporary(temporary);
            fd = -1;
        } else if (info.st_nlink == 0) {
            openError = ENOENT;
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        QOR_LOG_ERROR("Canno't open file at pah %s", path.c_str());
        QOR_LOG_ERROR("The XML document %s is not saved: its temporary file cannot be made (%s).", path.c_str(),
                      std::strerror(openError != 0 ? openError : EIO));
        const bool success = false;
        QOR_ASSERT(success);
        return false;
    }
    // mkstemp makes the file private; a saved document gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);

    if (!key.empty()) ScrambleString(text, key);

    int error = 0;
    size_t done = 0;
    int interruptions = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            // A signal storm is not waited out for good.
            if (errno == EINTR && ++interruptions < kMaxInterruptedCalls) continue;
            error = errno;
            break;
        }
        interruptions = 0;
        done += static_cast<size_t>(n);
    }
    if (error == 0 && g_sync(fd) != 0) error = errno != 0 ? errno : EIO;
    // Renamed while still open (and locked): the lock goes with the descriptor. What close could
    // still report was settled by the flush above.
    if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    ::close(fd);
    if (error != 0) {
        QOR_LOG_ERROR("Could not write the XML document %s: %s", path.c_str(), std::strerror(error));
        removeTemporary(temporary);
        return false;
    }
    // The rename itself reaches the disk with the folder's entry: without this a power cut right
    // after a save could bring back the old file, or none.
    const int folderFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

}  // namespace QOREngine
