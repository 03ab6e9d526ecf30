#include "ResourceManager/XMLDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <tinyxml.h>

#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "ResourceManager/DataStream.h"
#include "ResourceManager/ResourceManager.h"
#include "Utilities/FileUtilities.h"
#include "Utilities/Scramble.h"

namespace QOREngine {

namespace {

// TinyXML's white-space condensing is a process-wide switch; texts and values keep their
// blanks, so it is turned off once before the first parse.
void keepWhiteSpace() {
    static std::once_flag once;
    std::call_once(once, [] { TiXmlBase::SetCondenseWhiteSpace(false); });
}

void appendEscaped(std::string& out, const std::string& text, bool escapeMarkup) {
    if (!escapeMarkup) {
        out += text;
        return;
    }
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c; break;
        }
    }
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

void XMLDocument::XMLElement::addChild(const ElementPtr& child) {
    if (child) m_children.push_back(child);
}

void XMLDocument::XMLElement::AddElement(XMLElement* element) {
    if (element) m_children.push_back(ElementPtr(element));
}

std::string XMLDocument::XMLElement::GetString(const std::string& indent) const {
    std::string out;
    Print(out, indent, false);
    return out;
}

void XMLDocument::XMLElement::Print(std::string& out, const std::string& indent, bool escapeMarkup) const {
    out += indent;
    out += '<';
    out += m_name;
    for (const AttributePtr& attribute : m_attributes) {
        out += ' ';
        out += attribute->name;
        out += "=\"";
        appendEscaped(out, attribute->value, escapeMarkup);
        out += '"';
    }
    if (m_value.empty() && m_children.empty()) {
        out += "/>";
        return;
    }
    out += '>';
    if (!m_value.empty())
        appendEscaped(out, m_value, escapeMarkup);
    else
        out += '\n';
    const std::string childIndent = indent + "    ";
    for (const ElementPtr& child : m_children) {
        child->Print(out, childIndent, escapeMarkup);
        out += '\n';
    }
    if (m_value.empty()) out += indent;
    out += "</";
    out += m_name;
    out += '>';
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
    const std::vector<uint8_t> bytes = stream->readRemaining();
    return LoadFromText(std::string(bytes.begin(), bytes.end()), key);
}

namespace {
// More than the longest UTF-8 step (3 bytes past its lead byte) plus the longest entity name the
// parser compares at the place it lands ("&quot;").
const size_t kParserPadding = 16;
}  // namespace

bool XMLDocument::LoadFromText(std::string text, const std::string& key) {
    if (!key.empty()) ScrambleString(text, key);
    text.resize(normaliseLineEnds(text.empty() ? nullptr : &text[0], text.size()));

    // TinyXML steps over a UTF-8 sequence by the length its lead byte announces, so a lead byte
    // among the last bytes of a text carried the parser past the terminating zero and it read
    // beyond the buffer. Zero bytes after the text stop it there, whatever it skipped.
    text.append(kParserPadding, '\0');

    keepWhiteSpace();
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
        auto child = std::make_shared<XMLElement>(c->ValueStr());
        LoadElementData(child.get(), c);
        element->addChild(child);
    }
}

bool XMLDocument::Save(const std::string& path, const std::string& key) {
    std::string text = GetText(true);
    // Keyed scrambling loses zero bytes: such a document could not be read back.
    if (!key.empty() && text.find('\0') != std::string::npos) {
        QOR_LOG_ERROR("The XML document %s holds a zero byte and cannot be saved with a key.", path.c_str());
        return false;
    }
    const std::string folder = GetParentFolderPath(path);
    if (!folder.empty() && !IsDirectory(folder)) CreateDirectories(folder);

    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(&temporary[0]);
    if (fd < 0) {
        QOR_LOG_ERROR("Canno't open file at pah %s", path.c_str());
        const bool success = false;
        QOR_ASSERT(success);
        return false;
    }
    // mkstemp makes the file private; a saved document gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);

    if (!key.empty()) ScrambleString(text, key);

    bool written = true;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            written = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (written && fsync(fd) != 0) written = false;
    if (::close(fd) != 0) written = false;
    if (written && std::rename(temporary.c_str(), path.c_str()) != 0) written = false;
    if (!written) {
        QOR_LOG_ERROR("Could not write the XML document %s: %s", path.c_str(), std::strerror(errno));
        ::unlink(temporary.c_str());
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
