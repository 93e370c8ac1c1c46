#pragma once
// The report-style list view of the query windows and the consulting window (超级列表框).
//
// Rows and columns count from 0. Column 0 holds the row's caption; a column of width 0 is hidden
// (the lists keep their key there). Every cell has a GBK text and an image index (-1: none); every
// row has a state image index (-1: none) and a 32-bit row data value (0). The current row is the
// selected row, -1 when none.
//
// Cell texts are kept as GBK bytes in a few large buffers and decoded only for the cells on screen,
// so a list of 1,000,000 rows stays small and fast. All operations run on the window thread; a
// worker builds rows in a ListRowBatch on its own thread and posts append_rows() to the window
// thread, which takes over the batch's text buffer instead of copying it.
//
// While rows keep arriving the view is told about them at most about ten times a second
// (row_count() and the cell operations see every row at once); show_pending_rows() tells it now.
//
// The rows keep their place in the buffer for good; the list shows them in an order of its own,
// which reorder_rows() changes without moving a byte (the column sort). All rows have one height,
// so that the view lays out only the rows on screen, whatever the row count.
#include <QByteArray>
#include <QElapsedTimer>
#include <QPixmap>
#include <QString>
#include <QTableView>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class ListModel;
class QTimer;

// One cell of the storage: its text's place (which text buffer, where in it) and its image index.
struct ListCell
{
    quint32 chunk = 0;
    quint32 offset = 0;
    qint32 length = 0;
    qint32 image = -1;
};

// Rows built away from the window thread; append_rows() moves them into a list in one step.
class ListRowBatch
{
public:
    explicit ListRowBatch(int columns = 0);

    int columns() const { return columns_; }
    int rows() const { return rows_; }
    bool empty() const { return rows_ == 0; }

    // Starts a new row (all cells empty, no images) and sets its caption (column 0).
    void add_row(std::string_view caption, int caption_image = -1);
    // Cells of the row added last.
    void set_text(int column, std::string_view gbk);
    void set_image(int column, int image);

    // Empties the batch for its next rows. Its cells keep their room, and its next text buffer is
    // made at once as large as this one's texts and a sixteenth more (a list may hold this buffer
    // still: it is not reused).
    void clear();

private:
    friend class ListModel;
    int columns_ = 0;
    int rows_ = 0;
    qsizetype refill_bytes_ = 0;
    QByteArray bytes_;
    std::vector<ListCell> cells_;
};

class ListView : public QTableView
{
    Q_OBJECT
public:
    explicit ListView(QWidget* parent = nullptr);
    ~ListView() override;

    // ---- definition -------------------------------------------------------------------------
    // Appends a column; width 0 hides it. Titles are GBK.
    void add_column(const QByteArray& title, int width);
    // Whether the column titles are shown (they are unless told otherwise).
    void setHeaderHidden(bool hide);
    bool isHeaderHidden() const;
    // The list's small images; a cell's image index points into it.
    void set_images(const std::vector<QPixmap>& images);

    // ---- rows -------------------------------------------------------------------------------
    // Inserts a row at `position` (0 .. row_count()) with its caption; returns its index.
    int insert_row(int position, const QByteArray& caption, int caption_image = -1);
    void delete_all_rows();
    int row_count() const;
    int column_count() const;
    // Appends the batch's rows at the end (the batch's column count may be smaller than the list's).
    void append_rows(const ListRowBatch& batch);
    // Makes room for `rows` rows in all before a fill (a hint; nothing is shown).
    void reserve_rows(int rows);
    // Tells the view about rows appended since its last update.
    void show_pending_rows();

    // ---- cells and rows ---------------------------------------------------------------------
    QByteArray cell_text(int row, int column) const;
    // Zero-copy view of a cell's bytes; valid until the next write to the list.
    std::string_view cell_view(int row, int column) const;
    // The same for every row of a column, in row order (empty views for a column out of range).
    std::vector<std::string_view> column_views(int column) const;
    // The image indexes of a column's cells, in row order (-1 for a column out of range).
    std::vector<int> column_images(int column) const;
    void set_cell_text(int row, int column, std::string_view gbk);
    int cell_image(int row, int column) const;
    void set_cell_image(int row, int column, int image);
    int row_state_image(int row) const;
    void set_row_state_image(int row, int image);
    qint32 row_data(int row) const;
    void set_row_data(int row, qint32 data);

    QByteArray column_title(int column) const;
    void set_column_title(int column, const QByteArray& title);

    int current_row() const;
    void set_current_row(int row); // -1 clears the selection
    void scroll_into_view(int row);

    // Shows the rows in a new order: row t shows afterwards the row that was row order[t], with its
    // texts, images, state image and row data. The view receives one change for all rows; the
    // current row stays at its place (the caller moves it). Returns false, changing nothing, unless
    // `order` holds every row exactly once.
    bool reorder_rows(const std::vector<int>& order);

    // Bulk rewrite: while a BulkWrite lives, cell and row writes emit nothing; when it ends the view
    // receives one change for all rows and the text buffer is compacted. For rewrites of every row
    // (the column sort).
    class BulkWrite
    {
    public:
        explicit BulkWrite(ListView* list);
        ~BulkWrite();
        BulkWrite(const BulkWrite&) = delete;
        BulkWrite& operator=(const BulkWrite&) = delete;

    private:
        ListView* list_;
    };

    // Bytes the list's storage uses (texts, cells, rows).
    qsizetype memory_bytes() const;

Q_SIGNALS:
    void header_clicked(int column);
    void row_right_clicked();
    void double_clicked();
    void row_chosen(); // the selection moved to a row (mouse or keys)

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Moves between rows, as a report list does: Home and End go to the first and last row, Left
    // and Right scroll the columns.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    int first_shown_column() const;
    void update_row_height();

    ListModel* model_ = nullptr;
};
