#include "list_view.h"

#include "gbk.h"
#include "large_memory.h"
#include "worker_thread.h"

#include <QAbstractTableModel>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <tuple>

namespace {
// The view hears about new rows at most this often while a list fills, and at the latest after
// this many rows: telling it costs a little for each new row, and a window thread busy with
// arriving rows may not see the timer for a while.
constexpr int announce_interval_ms = 100;
constexpr int announce_rows = 65536;
// Buffers at least this large are given back to the system on a thread of their own.
constexpr size_t large_buffer_bytes = size_t(16) << 20;
// The list's own text buffers hold up to this much each, so that none is ever copied whole.
constexpr qsizetype own_chunk_bytes = qsizetype(8) << 20;
// A batch's texts of at least this size are taken over as a buffer of the list.
constexpr qsizetype adopt_bytes = qsizetype(64) << 10;
// A batch's text buffer grows in steps of this size.
constexpr qsizetype batch_step_bytes = qsizetype(64) << 10;

struct RowInfo
{
    qint32 state_image = -1;
    qint32 data = 0;
};
} // namespace

// ---- ListRowBatch ---------------------------------------------------------------------------------
ListRowBatch::ListRowBatch(int columns) : columns_(std::max(columns, 1)) {}

void ListRowBatch::add_row(std::string_view caption, int caption_image)
{
    cells_.resize(cells_.size() + size_t(columns_));
    ++rows_;
    set_text(0, caption);
    set_image(0, caption_image);
}

void ListRowBatch::set_text(int column, std::string_view gbk)
{
    if (rows_ == 0 || column < 0 || column >= columns_)
        return;
    ListCell& c = cells_[size_t(rows_ - 1) * size_t(columns_) + size_t(column)];
    if (bytes_.capacity() - bytes_.size() < qsizetype(gbk.size())) {
        qsizetype room = bytes_.size() + std::max(qsizetype(gbk.size()), batch_step_bytes);
        if (bytes_.isEmpty())
            room = std::max(room, refill_bytes_);
        bytes_.reserve(room);
    }
    c.offset = quint32(bytes_.size());
    c.length = qint32(gbk.size());
    bytes_.append(gbk.data(), qsizetype(gbk.size()));
}

void ListRowBatch::set_image(int column, int image)
{
    if (rows_ == 0 || column < 0 || column >= columns_)
        return;
    cells_[size_t(rows_ - 1) * size_t(columns_) + size_t(column)].image = image;
}

void ListRowBatch::clear()
{
    refill_bytes_ = bytes_.size() + bytes_.size() / 16;
    rows_ = 0;
    bytes_ = QByteArray();
    cells_.clear();
}

// ---- ListModel ------------------------------------------------------------------------------------
class ListModel : public QAbstractTableModel
{
public:
    explicit ListModel(QObject* parent) : QAbstractTableModel(parent)
    {
        // The texts and cells of a long list are large blocks: freed, they go back to the system.
        keep_large_blocks_returned();
        announce_timer_.setSingleShot(true);
        QObject::connect(&announce_timer_, &QTimer::timeout, this, [this] { announce(); });
    }

    // ---- Qt model ----
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : announced_; }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(titles_.size());
    }

    // Called for every row when the view lays itself out: no virtual calls here.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override
    {
        if (parent.isValid() || row < 0 || row >= announced_ || column < 0 ||
            size_t(column) >= titles_.size())
            return {};
        return createIndex(row, column);
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= announced_)
            return {};
        const ListCell& c = cell(index.row(), index.column());
        if (role == Qt::DisplayRole)
            return gbk_to_unicode(text_of(c));
        if (role == Qt::DecorationRole && c.image >= 0 && size_t(c.image) < images_.size())
            return images_[size_t(c.image)];
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            size_t(section) < titles_.size())
            return gbk_to_unicode(titles_[size_t(section)]);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    }

    // ---- storage ----
    int rows() const { return int(rows_.size()); }
    int columns() const { return int(titles_.size()); }
    bool valid(int row, int column) const
    {
        return row >= 0 && row < rows() && column >= 0 && column < columns();
    }
    bool valid_row(int row) const { return row >= 0 && row < rows(); }

    // The stored row that row `row` shows.
    size_t stored(int row) const { return order_.empty() ? size_t(row) : size_t(order_[size_t(row)]); }

    const ListCell& cell(int row, int column) const
    {
        return cells_[stored(row) * titles_.size() + size_t(column)];
    }
    ListCell& cell(int row, int column) { return cells_[stored(row) * titles_.size() + size_t(column)]; }

    std::string_view text_of(const ListCell& c) const
    {
        return std::string_view(chunks_[c.chunk].constData() + c.offset, size_t(c.length));
    }
    std::string_view text(int row, int column) const { return text_of(cell(row, column)); }

    void add_column(const QByteArray& title)
    {
        const size_t old_m = titles_.size();
        const int n = rows();
        beginInsertColumns(QModelIndex(), int(old_m), int(old_m));
        if (n > 0) {
            std::vector<ListCell> grown(size_t(n) * (old_m + 1));
            for (int r = 0; r < n; ++r)
                std::copy_n(cells_.begin() + qsizetype(size_t(r) * old_m), old_m,
                            grown.begin() + qsizetype(size_t(r) * (old_m + 1)));
            cells_.swap(grown);
        }
        titles_.push_back(title);
        endInsertColumns();
    }

    void set_title(int column, const QByteArray& title)
    {
        if (column < 0 || column >= columns())
            return;
        titles_[size_t(column)] = title;
        Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
    }
    QByteArray title(int column) const
    {
        return column >= 0 && column < columns() ? titles_[size_t(column)] : QByteArray();
    }

    void set_images(const std::vector<QPixmap>& images)
    {
        images_ = images;
        changed_all();
    }

    int insert_row(int position, std::string_view caption, int caption_image)
    {
        const int n = rows();
        if (position < 0 || position > n)
            position = n;
        const size_t m = titles_.size();
        if (m == 0)
            return -1;
        // Rows before the view's end are shown: tell it about the pending ones first.
        if (position < n)
            announce();
        // A new row is stored after all others and shown at `position`.
        cells_.resize(cells_.size() + m);
        rows_.push_back(RowInfo{});
        if (position == n) {
            if (!order_.empty())
                order_.push_back(n);
        } else {
            beginInsertRows(QModelIndex(), position, position);
            if (order_.empty()) {
                order_.resize(size_t(n));
                for (int i = 0; i < n; ++i)
                    order_[size_t(i)] = i;
            }
            order_.insert(order_.begin() + position, n);
            ++announced_;
            endInsertRows();
        }
        set_text(position, 0, caption);
        cell(position, 0).image = caption_image;
        if (position == n)
            rows_added();
        return position;
    }

    // Room for `rows` rows in all, so that a filling list does not copy itself while it grows.
    void reserve(int rows)
    {
        cells_.reserve(size_t(std::max(rows, 0)) * titles_.size());
        rows_.reserve(size_t(std::max(rows, 0)));
    }

    void append(const ListRowBatch& batch)
    {
        const size_t m = titles_.size();
        if (batch.rows_ == 0 || m == 0)
            return;
        // The batch's texts: its buffer becomes one of the list's, or small ones are copied.
        quint32 chunk = 0, base = 0;
        if (batch.bytes_.size() >= adopt_bytes) {
            chunk = quint32(chunks_.size());
            chunks_.push_back(batch.bytes_); // shared, not copied
        } else {
            std::tie(chunk, base) =
                store(std::string_view(batch.bytes_.constData(), size_t(batch.bytes_.size())));
        }
        const size_t bm = size_t(batch.columns_);
        const size_t first = cells_.size();
        cells_.resize(first + size_t(batch.rows_) * m);
        const size_t copy = std::min(bm, m);
        for (int r = 0; r < batch.rows_; ++r) {
            const ListCell* src = batch.cells_.data() + size_t(r) * bm;
            ListCell* dst = cells_.data() + first + size_t(r) * m;
            for (size_t j = 0; j < copy; ++j) {
                dst[j] = src[j];
                dst[j].chunk = chunk;
                dst[j].offset += base;
            }
        }
        const int before = rows();
        rows_.resize(rows_.size() + size_t(batch.rows_));
        if (!order_.empty())
            for (int r = before; r < rows(); ++r)
                order_.push_back(r);
        rows_added();
    }

    void clear()
    {
        announce_timer_.stop();
        beginResetModel();
        // Giving back the memory of a large list takes milliseconds: not on the window thread, unless
        // no thread can be had (the memory then goes with the work that did not start).
        if (size_t(memory()) >= large_buffer_bytes)
            (void)try_start_worker([chunks = std::move(chunks_), cells = std::move(cells_),
                                    rows = std::move(rows_), order = std::move(order_)] {});
        chunks_ = {};
        own_chunk_ = no_chunk;
        cells_ = {};
        rows_ = {};
        order_ = {};
        garbage_ = 0;
        announced_ = 0;
        endResetModel();
        last_announce_.invalidate();
    }

    void set_text(int row, int column, std::string_view gbk)
    {
        ListCell& c = cell(row, column);
        if (c.chunk == own_chunk_ && gbk.size() <= size_t(c.length)) {
            // Fits in place.
            if (!gbk.empty())
                std::memcpy(chunks_[own_chunk_].data() + c.offset, gbk.data(), gbk.size());
            garbage_ += c.length - qsizetype(gbk.size());
        } else {
            garbage_ += c.length;
            std::tie(c.chunk, c.offset) = store(gbk);
        }
        c.length = qint32(gbk.size());
        changed(row, column);
    }

    void set_image(int row, int column, int image)
    {
        cell(row, column).image = image;
        changed(row, column);
    }

    RowInfo& row_info(int row) { return rows_[stored(row)]; }
    const RowInfo& row_info(int row) const { return rows_[stored(row)]; }

    bool reorder(const std::vector<int>& order)
    {
        const int n = rows();
        if (int(order.size()) != n)
            return false;
        std::vector<bool> seen(size_t(n), false);
        for (int r : order) {
            if (r < 0 || r >= n || seen[size_t(r)])
                return false;
            seen[size_t(r)] = true;
        }
        std::vector<int> shown(static_cast<size_t>(n));
        for (size_t t = 0; t < size_t(n); ++t)
            shown[t] = int(stored(order[t]));
        order_ = std::move(shown);
        if (bulk_ == 0)
            changed_all();
        return true;
    }

    // Tells the view about every row appended so far.
    void announce()
    {
        announce_timer_.stop();
        last_announce_.start();
        const int n = rows();
        if (n <= announced_)
            return;
        beginInsertRows(QModelIndex(), announced_, n - 1);
        announced_ = n;
        endInsertRows();
    }

    void begin_bulk() { ++bulk_; }
    void end_bulk()
    {
        if (--bulk_ > 0)
            return;
        if (garbage_ > stored_bytes() / 2)
            compact();
        announce();
        changed_all();
    }

    qsizetype memory() const
    {
        qsizetype texts = 0;
        for (const QByteArray& b : chunks_)
            texts += b.capacity();
        return texts + qsizetype(cells_.capacity() * sizeof(ListCell)) +
               qsizetype(rows_.capacity() * sizeof(RowInfo)) + qsizetype(order_.capacity() * sizeof(int));
    }

private:
    void rows_added()
    {
        if (bulk_ > 0)
            return;
        if (!last_announce_.isValid() || last_announce_.elapsed() >= announce_interval_ms ||
            rows() - announced_ >= announce_rows) {
            announce();
        } else if (!announce_timer_.isActive()) {
            announce_timer_.start(int(std::max<qint64>(1, announce_interval_ms - last_announce_.elapsed())));
        }
    }

    void changed(int row, int column)
    {
        if (bulk_ > 0 || row >= announced_)
            return;
        const QModelIndex i = index(row, column);
        Q_EMIT dataChanged(i, i);
    }

    void changed_all()
    {
        if (announced_ > 0 && columns() > 0)
            Q_EMIT dataChanged(index(0, 0), index(announced_ - 1, columns() - 1));
    }

    // The bytes of all text buffers.
    qsizetype stored_bytes() const
    {
        qsizetype n = 0;
        for (const QByteArray& b : chunks_)
            n += b.size();
        return n;
    }

    // Appends `gbk` to the list's own text buffer; returns the buffer and the place.
    std::pair<quint32, quint32> store(std::string_view gbk)
    {
        const auto size = qsizetype(gbk.size());
        if (own_chunk_ == no_chunk || chunks_[own_chunk_].size() + size > own_chunk_bytes) {
            own_chunk_ = quint32(chunks_.size());
            chunks_.emplace_back();
        }
        QByteArray& b = chunks_[own_chunk_];
        const auto at = quint32(b.size());
        b.append(gbk.data(), size);
        return {own_chunk_, at};
    }

    // Copies the texts still in use into new buffers of the list's own.
    void compact()
    {
        std::vector<QByteArray> old = std::move(chunks_);
        chunks_ = {};
        own_chunk_ = no_chunk;
        for (ListCell& c : cells_) {
            const std::string_view t(old[c.chunk].constData() + c.offset, size_t(c.length));
            std::tie(c.chunk, c.offset) = store(t);
        }
        garbage_ = 0;
    }

    std::vector<QByteArray> titles_;
    std::vector<QPixmap> images_;
    static constexpr quint32 no_chunk = ~quint32(0);
    std::vector<QByteArray> chunks_; // the cells' texts
    quint32 own_chunk_ = no_chunk;   // the buffer the list writes into
    std::vector<ListCell> cells_;    // by stored row, columns() cells per row
    std::vector<RowInfo> rows_;      // by stored row
    std::vector<int> order_;         // the stored row of each shown row; empty: the same row
    qsizetype garbage_ = 0;          // bytes of overwritten texts
    int announced_ = 0;              // rows the view knows about
    int bulk_ = 0;
    QElapsedTimer last_announce_;
    QTimer announce_timer_;
};

// ---- ListView -------------------------------------------------------------------------------------
ListView::ListView(QWidget* parent) : QTableView(parent), model_(new ListModel(this))
{
    setModel(model_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setTextElideMode(Qt::ElideRight);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    // Rows of one fixed height: the view finds the rows on screen without measuring the others.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    update_row_height();
    connect(this, &QAbstractItemView::iconSizeChanged, this, [this] { update_row_height(); });
    QHeaderView* titles = horizontalHeader();
    titles->setStretchLastSection(false);
    titles->setSectionsClickable(true);
    titles->setSectionsMovable(false);
    titles->setHighlightSections(false);
    titles->setMinimumSectionSize(0);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(titles, &QHeaderView::sectionClicked, this, &ListView::header_clicked);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { Q_EMIT row_chosen(); });
}

ListView::~ListView() = default;

void ListView::add_column(const QByteArray& title, int width)
{
    model_->add_column(title);
    const int c = model_->columns() - 1;
    if (width <= 0) {
        setColumnHidden(c, true);
    } else {
        setColumnHidden(c, false);
        setColumnWidth(c, width);
    }
}

void ListView::setHeaderHidden(bool hide)
{
    horizontalHeader()->setHidden(hide);
}

bool ListView::isHeaderHidden() const
{
    return horizontalHeader()->isHidden();
}

void ListView::set_images(const std::vector<QPixmap>& images)
{
    model_->set_images(images);
}

int ListView::insert_row(int position, const QByteArray& caption, int caption_image)
{
    return model_->insert_row(position, std::string_view(caption.constData(), size_t(caption.size())),
                              caption_image);
}

void ListView::delete_all_rows()
{
    model_->clear();
}

int ListView::row_count() const
{
    return model_->rows();
}

int ListView::column_count() const
{
    return model_->columns();
}

void ListView::append_rows(const ListRowBatch& batch)
{
    model_->append(batch);
}

void ListView::reserve_rows(int rows)
{
    model_->reserve(rows);
}

void ListView::show_pending_rows()
{
    model_->announce();
}

QByteArray ListView::cell_text(int row, int column) const
{
    const std::string_view v = cell_view(row, column);
    return QByteArray(v.data(), qsizetype(v.size()));
}

std::string_view ListView::cell_view(int row, int column) const
{
    if (!model_->valid(row, column))
        return {};
    return model_->text(row, column);
}

std::vector<std::string_view> ListView::column_views(int column) const
{
    const int n = model_->rows();
    std::vector<std::string_view> views(static_cast<size_t>(n));
    if (column >= 0 && column < model_->columns())
        for (int r = 0; r < n; ++r)
            views[size_t(r)] = model_->text(r, column);
    return views;
}

std::vector<int> ListView::column_images(int column) const
{
    const int n = model_->rows();
    std::vector<int> images(size_t(n), -1);
    if (column >= 0 && column < model_->columns())
        for (int r = 0; r < n; ++r)
            images[size_t(r)] = model_->cell(r, column).image;
    return images;
}

void ListView::set_cell_text(int row, int column, std::string_view gbk)
{
    if (model_->valid(row, column))
        model_->set_text(row, column, gbk);
}

int ListView::cell_image(int row, int column) const
{
    return model_->valid(row, column) ? model_->cell(row, column).image : -1;
}

void ListView::set_cell_image(int row, int column, int image)
{
    if (model_->valid(row, column))
        model_->set_image(row, column, image);
}

int ListView::row_state_image(int row) const
{
    return model_->valid_row(row) ? model_->row_info(row).state_image : -1;
}

void ListView::set_row_state_image(int row, int image)
{
    if (model_->valid_row(row))
        model_->row_info(row).state_image = image;
}

qint32 ListView::row_data(int row) const
{
    return model_->valid_row(row) ? model_->row_info(row).data : 0;
}

void ListView::set_row_data(int row, qint32 data)
{
    if (model_->valid_row(row))
        model_->row_info(row).data = data;
}

QByteArray ListView::column_title(int column) const
{
    return model_->title(column);
}

void ListView::set_column_title(int column, const QByteArray& title)
{
    model_->set_title(column, title);
}

int ListView::current_row() const
{
    const QItemSelection s = selectionModel()->selection();
    if (s.isEmpty())
        return -1;
    return s.first().top();
}

void ListView::set_current_row(int row)
{
    if (row < 0 || row >= model_->rows()) {
        selectionModel()->clearSelection();
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    model_->announce();
    selectionModel()->setCurrentIndex(model_->index(row, first_shown_column()),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ListView::scroll_into_view(int row)
{
    if (row < 0 || row >= model_->rows())
        return;
    model_->announce();
    scrollTo(model_->index(row, first_shown_column()));
}

bool ListView::reorder_rows(const std::vector<int>& order)
{
    return model_->reorder(order);
}

int ListView::first_shown_column() const
{
    int column = 0;
    while (column < model_->columns() - 1 && isColumnHidden(column))
        ++column;
    return column;
}

void ListView::update_row_height()
{
    const int icon = iconSize().isValid() ? iconSize().height()
                                          : style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    verticalHeader()->setDefaultSectionSize(std::max(fontMetrics().height(), icon) + 4);
}

ListView::BulkWrite::BulkWrite(ListView* list) : list_(list)
{
    list_->model_->begin_bulk();
}

ListView::BulkWrite::~BulkWrite()
{
    list_->model_->end_bulk();
}

qsizetype ListView::memory_bytes() const
{
    return model_->memory();
}

void ListView::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    Q_EMIT row_right_clicked();
}

void ListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTableView::mouseDoubleClickEvent(event);
    Q_EMIT double_clicked();
}

void ListView::mousePressEvent(QMouseEvent* event)
{
    // A press beside the rows leaves no row current, as in the platform's list.
    if (!indexAt(event->position().toPoint()).isValid())
        selectionModel()->clearSelection();
    QTableView::mousePressEvent(event);
}

void ListView::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        update_row_height();
}

QModelIndex ListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    const int rows = model_->rowCount();
    const int column = current.isValid() ? current.column() : first_shown_column();
    switch (action) {
    case MoveHome:
        return rows > 0 ? model_->index(0, column) : current;
    case MoveEnd:
        return rows > 0 ? model_->index(rows - 1, column) : current;
    case MoveLeft:
    case MoveRight:
        horizontalScrollBar()->triggerAction(action == MoveLeft ? QAbstractSlider::SliderSingleStepSub
                                                                : QAbstractSlider::SliderSingleStepAdd);
        return current;
    default:
        return QTableView::moveCursor(action, modifiers);
    }
}
