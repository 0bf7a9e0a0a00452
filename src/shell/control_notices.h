#pragma once
// The value-change notices of the toolkit's fields (list boxes, date and time fields) reach the
// window that owns the field through this table: a window registers for its control ids while
// it exists (and, where the window is there but not always the one to take them, with a
// condition); a notice goes to every registered receiver of its id whose condition holds.
// Other ids are ignored.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class ControlNoticeReceivers {
 public:
  using Receiver = std::function<void(int controlId, int wParam, int lParam)>;
  using Condition = std::function<bool()>;

  // Ends a registration when destroyed (or by Release); the table may end first.
  class Registration {
   public:
    Registration() = default;
    Registration(Registration&& other) noexcept;
    Registration& operator=(Registration&& other) noexcept;
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    ~Registration() { Release(); }
    void Release();
    bool Active() const { return !table_.expired(); }

   private:
    friend class ControlNoticeReceivers;
    struct Entries;
    Registration(std::weak_ptr<Entries> table, int token) : table_(std::move(table)), token_(token) {}
    std::weak_ptr<Entries> table_;
    int token_ = 0;
  };

  ControlNoticeReceivers();
  ~ControlNoticeReceivers();
  ControlNoticeReceivers(const ControlNoticeReceivers&) = delete;
  ControlNoticeReceivers& operator=(const ControlNoticeReceivers&) = delete;

  // Registers `receiver` for the ids firstId..lastId; `when` (empty: always) decides at each
  // notice whether it takes it.
  [[nodiscard]] Registration Register(int firstId, int lastId, Receiver receiver, Condition when = {});
  // Hands the notice to the receivers of its id, in the order they registered; answers how many
  // took it. A receiver may register or release (itself too) while it runs.
  int Deliver(int controlId, int wParam, int lParam) const;

 private:
  std::shared_ptr<Registration::Entries> entries_;
};
