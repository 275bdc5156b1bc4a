#include "mainwindow/ReportExport.h"

#include "platform/TextFile.h"

#include <QTextBlock>
#include <QTextDocument>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace tavrin {

namespace {

// How long a slice may hold the window's event loop, and how much text a save may have waiting
// for its writer before the slices pause for it.
constexpr qint64 SliceMs = 15;
constexpr qsizetype PieceChars = 1 << 20;
constexpr qsizetype QueuedCharsLimit = 8 * PieceChars;

// Characters of the document's raw text that read back as a line end.
bool EndsLine(char16_t c) {
    return c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c == 0xfdd0 || c == 0xfdd1 ||
           c == u'\n';
}

} // namespace

void AppendReportText(QStringView raw, QString& out) {
    qsizetype ends = 0;
    for (const QChar c : raw)
        ends += EndsLine(c.unicode());
    const qsizetype at = out.size();
    out.resize(at + raw.size() + ends);
    char16_t* o = reinterpret_cast<char16_t*>(out.data()) + at;
    for (const QChar ch : raw) {
        const char16_t c = ch.unicode();
        if (EndsLine(c)) {
            *o++ = u'\r';
            *o++ = u'\n';
        } else {
            *o++ = c == QChar::Nbsp ? u' ' : c;
        }
    }
}

// The save's writer thread and what the window hands it. It owns nothing of the window: a save
// abandoned while it writes ends on its own, removing its temporary file.
struct TSaveWriter {
    std::mutex M;
    std::condition_variable Cv;
    std::deque<QString> Pieces;
    qsizetype Queued = 0; // characters in Pieces
    bool Last = false;    // no piece will follow
    bool Abort = false;
    bool Done = false;
    int Error = 0;
};

namespace {

void WriterMain(const std::shared_ptr<TSaveWriter>& w, const QString& path) {
    TFileReplacer file;
    TLocaleEncoder encoder;
    int error = 0;
    bool ok = file.Begin(path, error);
    while (ok) {
        QString piece;
        {
            std::unique_lock lock(w->M);
            w->Cv.wait(lock, [&] { return w->Abort || w->Last || !w->Pieces.empty(); });
            if (w->Abort)
                return; // the replacer removes its temporary file
            if (w->Pieces.empty()) {
                lock.unlock();
                const QByteArray rest = encoder.Finish();
                ok = file.Write(rest.constData(), static_cast<std::size_t>(rest.size()), error) &&
                     file.Commit(error);
                break;
            }
            piece = std::move(w->Pieces.front());
            w->Pieces.pop_front();
            w->Queued -= piece.size();
        }
        const QByteArray bytes = encoder.Encode(piece);
        ok = file.Write(bytes.constData(), static_cast<std::size_t>(bytes.size()), error);
    }
    std::lock_guard lock(w->M);
    w->Done = true;
    w->Error = ok ? 0 : error;
}

} // namespace

TReportExport::TReportExport(QTextDocument* document, TKind kind, const QString& path, QObject* parent)
    : QObject(parent), Document_(document), Kind_(kind), Path_(path) {
    Timer_.setSingleShot(true);
    connect(&Timer_, &QTimer::timeout, this, &TReportExport::Slice);
}

TReportExport::~TReportExport() {
    StopWriter();
}

void TReportExport::StopWriter() {
    if (!Writer_)
        return;
    {
        std::lock_guard lock(Writer_->M);
        Writer_->Abort = true;
    }
    Writer_->Cv.notify_all();
    Writer_.reset();
}

void TReportExport::Start() {
    connect(Document_, &QTextDocument::contentsChange, this, &TReportExport::OnContentsChange);
    Restart();
    Slice();
}

void TReportExport::Cancel() {
    if (!Done_)
        Finish(0, true);
}

void TReportExport::Restart() {
    // The last block's end: an empty view (one empty block) has no text at all, not one line end.
    End_ = Document_->characterCount() - 1;
    Next_ = 0;
    Text_.clear();
    if (Kind_ == TKind::Copy) {
        Text_.reserve(End_ + End_ / 16 + 2);
        return;
    }
    StopWriter();
    Writer_ = std::make_shared<TSaveWriter>();
    std::thread(WriterMain, Writer_, Path_).detach();
}

void TReportExport::OnContentsChange(int position, int removed, int added) {
    Q_UNUSED(removed);
    Q_UNUSED(added);
    // Appended text (a run's) lies beyond the end taken; any other change starts over, so the
    // text is the report as it was at one moment, never parts of two.
    if (!Done_ && position < End_)
        Restart();
}

void TReportExport::Slice() {
    if (Done_)
        return;
    if (Writer_) {
        std::lock_guard lock(Writer_->M);
        if (Writer_->Done) {
            const int error = Writer_->Error;
            Writer_.reset();
            Finish(error, false);
            return;
        }
        if (Writer_->Last || Writer_->Queued > QueuedCharsLimit) {
            Timer_.start(5); // the writer has work enough; wait for it, not on it
            return;
        }
    }
    QElapsedTimer clock;
    clock.start();
    QString piece;
    QString& out = Kind_ == TKind::Copy ? Text_ : piece;
    const auto hand = [&] {
        if (!Writer_ || piece.isEmpty())
            return;
        {
            std::lock_guard lock(Writer_->M);
            Writer_->Queued += piece.size();
            Writer_->Pieces.push_back(std::move(piece));
        }
        Writer_->Cv.notify_one();
        piece = QString();
    };
    QTextBlock block = End_ > 0 ? Document_->findBlock(Next_) : QTextBlock();
    while (block.isValid() && block.position() <= End_) {
        QString text = block.text();
        const int position = block.position();
        if (position + text.size() > End_)
            text.truncate(End_ - position); // what was appended to it after the start
        AppendReportText(text, out);
        out += QLatin1StringView("\r\n");
        Next_ = position + block.length();
        block = block.next();
        if (out.size() >= PieceChars)
            hand();
        if (clock.elapsed() >= SliceMs)
            break;
    }
    hand();
    const bool taken = !block.isValid() || block.position() > End_;
    Q_EMIT Progressed(End_ > 0 ? static_cast<int>(static_cast<qint64>(std::min(Next_, End_)) * 100 / End_)
                               : 100);
    if (!taken) {
        Timer_.start(0);
        return;
    }
    if (Kind_ == TKind::Copy) {
        Finish(0, false);
        return;
    }
    {
        std::lock_guard lock(Writer_->M);
        Writer_->Last = true;
    }
    Writer_->Cv.notify_one();
    Timer_.start(5);
}

void TReportExport::Finish(int error, bool cancelled) {
    Done_ = true;
    Timer_.stop();
    disconnect(Document_, nullptr, this, nullptr);
    StopWriter();
    Q_EMIT Finished(error, cancelled);
}

} // namespace tavrin
