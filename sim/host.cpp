// The Host: its records of counted objects, the trace, and the reference-count audit, kept over the
// host core as its observer.
//
// While a Host lives it is the stand-in engine's reference observer, so every RefObject::unref
// comes here and the Host does the counting down itself. An object whose count reaches zero is
// destroyed at once (its destructor releases what it holds; a node's operands are released by a
// loop first, see Destroy), but its memory stays in the graveyard until the next audit: a release
// of it in the meantime is seen by its address, a use by its count having changed. The references
// that host-side holders keep are counted per object as they are taken and given back, so that a
// release below them is seen when it happens.
#include <algorithm>
#include <cstring>
#include <new>

#include "host_state.h"

namespace Halvo::Sim {

namespace Detail {

namespace {

// The count that everything gets while the Host frees it, so that no release reaches zero.
constexpr int32_t kCountWhileFreeing = 1 << 29;

}  // namespace

State::State() {
  previousObserver_ = Halvo::Tolv::Standin::GetRefObserver();
  Halvo::Tolv::Standin::SetRefObserver(this);
}

// Also what is left when the core's making failed: what the core made, it heard of here.
State::~State() {
  if (released_) return;
  Halvo::Tolv::Standin::SetRefObserver(previousObserver_);
  FreeEverything();
}

void State::Release(HostCore& core) noexcept {
  Halvo::Tolv::Standin::SetRefObserver(previousObserver_);
  FreeEverything();
  core.AbandonObjects();
  released_ = true;
}

Record& State::Register(RefObject* object, ObjectKind kind, bool tracked) {
  auto record = std::make_unique<Record>();
  record->object = object;
  record->serial = ++nextSerial_;
  record->id = "o" + std::to_string(record->serial);
  record->kind = kind;
  record->tracked = tracked;
  Record& r = *record;
  records_.push_back(std::move(record));
  byAddress_[object] = &r;
  return r;
}

Record* State::Find(const void* object) const {
  auto found = byAddress_.find(object);
  return found == byAddress_.end() ? nullptr : found->second;
}

const std::string& State::IdFor(const RefObject* object) {
  if (Record* r = Find(object)) return r->id;
  return Register(const_cast<RefObject*>(object), ObjectKind::kUnknown, false).id;
}

TraceValue State::RefValue(const RefObject* object) {
  return object ? TraceValue::Ref(IdFor(object)) : TraceValue::Null();
}

TraceValue State::PlainRef(const void* object) {
  if (!object) return TraceValue::Null();
  auto [named, added] = plainIds_.try_emplace(object);
  if (added) named->second = "p" + std::to_string(++nextPlain_);
  return TraceValue::Ref(named->second);
}

std::string State::IdOf(const void* object) const {
  if (const Record* r = Find(object)) return r->id;
  auto named = plainIds_.find(object);
  return named == plainIds_.end() ? std::string() : named->second;
}

TraceValue State::Traced(const CallValue& value) {
  switch (value.kind) {
    case CallValue::Kind::kNull:
      break;
    case CallValue::Kind::kBool:
      return TraceValue::Bool(value.boolean);
    case CallValue::Kind::kInt:
      return TraceValue::Int(value.integer);
    case CallValue::Kind::kDouble:
      return TraceValue::Double(value.number);
    case CallValue::Kind::kString:
      return TraceValue::String(value.text);
    case CallValue::Kind::kRef:
      return value.counted ? RefValue(static_cast<const RefObject*>(value.object))
                           : PlainRef(value.object);
    case CallValue::Kind::kText:
      return TraceValue::Text(std::string(value.text));
  }
  return TraceValue::Null();
}

void State::Made(RefObject* object, ObjectKind kind) {
  Register(object, kind, true);
}

void State::Held(const RefObject* object) {
  CountHostReference(object, +1);
}

void State::Call(const char* call, const RefObject* self,
                 std::initializer_list<CallValue> arguments) {
  CallEvent& event = Begin(call);
  if (self) event.self = IdFor(self);
  event.args.reserve(arguments.size());
  for (const CallValue& argument : arguments) {
    event.args.push_back(Traced(argument));
    // Only the factories and the block target take counted arguments; heard of before the
    // operation holds anything, so this is the count that the host sees inside the call.
    if (const RefObject* counted = argument.Counted()) event.counts.push_back(counted->refCount);
  }
}

void State::Returned(const CallValue& result) {
  calls.back().ret = Traced(result);
}

void State::Delivered(const CallValue& out) {
  calls.back().out = Traced(out);
}

void State::CountHostReference(const RefObject* object, int32_t change) {
  if (!object) return;
  Record* r = Find(object);
  if (r && r->tracked) r->hostRefs += change;
}

void State::Fault(const char* what, const Record& record) {
  faults_.push_back(std::string(what) + ": " + KindName(record.kind) + " " + record.id);
}

void State::Unref(RefObject* object) {
  Record* r = Find(object);
  if (!r || !r->tracked) {
    // Not the Host's to count: the engine's own counting.
    if (--object->refCount == 0) {
      if (r) {
        byAddress_.erase(object);
        r->freed = true;
      }
      delete object;
    }
    return;
  }
  if (r->destroyed) {
    Fault("release of a destroyed object", *r);
    return;
  }
  int32_t count = --object->refCount;
  if (count < 0) {
    Fault("count below zero", *r);
  } else if (count < r->hostRefs) {
    Fault("release of a borrowed object", *r);
  }
  // While host-side holders still point at it the object stays, whatever its count says.
  if (count == 0 && r->hostRefs <= 0) Destroy(*r);
}

void State::Destroy(Record& record) {
  RefObject* object = record.object;
  record.destroyed = true;
  record.memory = dynamic_cast<void*>(object);
  record.countAddress = &object->refCount;
  record.lastCount = object->refCount;
  // The references that the object holds stop being the host's; its destructor then releases
  // them through unref like any other. A list's entries are handled by ListDestroyed.
  switch (record.kind) {
    case ObjectKind::kNode: {
      auto* node = static_cast<HostNode*>(object);
      CountHostReference(node->first.get(), -1);
      CountHostReference(node->second.get(), -1);
      break;
    }
    case ObjectKind::kArgumentTable:
      for (const auto& slot : static_cast<HostTable*>(object)->slots)
        CountHostReference(slot.get(), -1);
      break;
    case ObjectKind::kVariable:
      CountHostReference(static_cast<HostVariable*>(object)->value.get(), -1);
      break;
    default:
      break;
  }
  graveyard_.push_back(&record);
  if (record.kind != ObjectKind::kNode) {
    object->~RefObject();
    return;
  }
  // A node's operands are given back by one loop, each release in the order of nested
  // destructors, and the node's destructor runs after them with nothing left to release: a tree of
  // any depth in constant stack. A node destroyed inside the loop waits for it; the nodes of a list
  // that goes inside it wait in the list's order, each destroyed as the list goes.
  record.waiting = *waitAt_;
  *waitAt_ = &record;
  waitAt_ = &record.waiting;
  if (releasing_) return;
  releasing_ = true;
  while (waiting_) {
    Record* next = waiting_;
    waitAt_ = &waiting_;
    if (RefObject* operand = static_cast<HostNode*>(next->object)->TakeOperand()) {
      operand->unref();
      continue;
    }
    waiting_ = next->waiting;
    next->object->~RefObject();
  }
  waitAt_ = &waiting_;
  releasing_ = false;
}

void State::ListCreated(ArgumentExpressionList* list) {
  Record& r = Register(list, ObjectKind::kList, true);
  Begin("ArgumentExpressionList.Create").ret = TraceValue::Ref(r.id);
}

void State::ListRegistered(ArgumentExpressionList* list, const HostString& name,
                           INCObjectExpression* argument, bool result) {
  CallEvent& event = Begin("ArgumentExpressionList.RegisterMapArgument");
  event.self = IdFor(list);
  event.args = {Text(name), RefValue(argument)};
  // Heard of at the end of the call: the list took the argument's reference over from its
  // parameter, so the count is the one inside the call.
  SeeCounts(event, {argument});
  event.ret = TraceValue::Bool(result);
  if (result) CountHostReference(argument, +1);
}

void State::ListDestroyed(ArgumentExpressionList* list) {
  for (int32_t i = 0; i < list->GetArgumentCount(); ++i)
    CountHostReference(list->GetArgumentExpression(i), -1);
  Record* r = Find(list);
  if (r && !r->destroyed) {
    // Deleted directly, not through its count: its memory is already on its way back.
    byAddress_.erase(list);
    r->destroyed = true;
    r->freed = true;
  }
}

Audit State::TakeAudit() {
  Audit audit;
  for (Record* r : graveyard_) {
    int32_t count;
    std::memcpy(&count, r->countAddress, sizeof count);
    if (count != r->lastCount) {
      Fault("use of a destroyed object", *r);
      r->lastCount = count;
      r->zombie = true;
    }
    if (!r->zombie) {
      byAddress_.erase(r->object);
      RefObject::operator delete(r->memory);
      r->freed = true;
    }
  }
  graveyard_.erase(
      std::remove_if(graveyard_.begin(), graveyard_.end(), [](Record* r) { return r->freed; }),
      graveyard_.end());
  for (const auto& r : records_) {
    if (!r->tracked || r->destroyed) continue;
    int32_t held = r->object->refCount - r->hostRefs;
    if (held != 0) audit.held.push_back({r->id, KindName(r->kind), held});
  }
  records_.erase(std::remove_if(records_.begin(), records_.end(),
                                [](const std::unique_ptr<Record>& r) { return r->freed; }),
                 records_.end());
  audit.faults = std::move(faults_);
  faults_.clear();
  return audit;
}

// Runs with the observer uninstalled: every object is destroyed whatever its count (the releases
// that destructors make only lower the raised counts), then every block is given back.
void State::FreeEverything() noexcept {
  for (const auto& r : records_) {
    if (!r->tracked || r->freed) continue;
    if (r->destroyed) {
      std::memcpy(r->countAddress, &kCountWhileFreeing, sizeof kCountWhileFreeing);
    } else {
      r->object->refCount = kCountWhileFreeing;
    }
  }
  for (const auto& r : records_) {
    if (!r->tracked || r->freed || r->destroyed) continue;
    r->memory = dynamic_cast<void*>(r->object);
    r->destroyed = true;
    r->object->~RefObject();
  }
  for (const auto& r : records_) {
    if (!r->tracked || r->freed) continue;
    RefObject::operator delete(r->memory);
    r->freed = true;
  }
  records_.clear();
  byAddress_.clear();
  graveyard_.clear();
}

}  // namespace Detail

HostRecords::HostRecords() : state_(std::make_unique<Detail::State>()) {}

HostRecords::~HostRecords() = default;

Host::Host() : HostCore(CoreOptions::Observed(*state_)) {}

Host::~Host() {
  state_->Release(*this);
}

const std::vector<CallEvent>& Host::Calls() const {
  return state_->calls;
}

std::vector<std::string> Host::CallTexts() const {
  std::vector<std::string> texts;
  texts.reserve(state_->calls.size());
  for (const CallEvent& e : state_->calls) texts.push_back(e.Compact());
  return texts;
}

std::vector<std::string> Host::CallTexts(std::string_view object) const {
  std::vector<std::string> texts;
  for (const CallEvent& e : state_->calls) {
    std::string_view call = e.call;
    if (call.size() > object.size() && call.compare(0, object.size(), object) == 0 &&
        call[object.size()] == '.')
      texts.push_back(e.Compact());
  }
  return texts;
}

void Host::ClearCalls() {
  state_->calls.clear();
}

Audit Host::TakeAudit() {
  return state_->TakeAudit();
}

std::string Host::IdOf(const void* object) const {
  return state_->IdOf(object);
}

std::string Host::KindOf(const void* object) const {
  const Detail::Record* r = state_->Find(object);
  return r ? KindName(r->kind) : "";
}

namespace {

// The core's nodes and values as the records know them: a destroyed one, or one the Host never
// made, is unknown.
class RecordLookup final : public TreeLookup {
 public:
  explicit RecordLookup(const Detail::State& state) : state_(state) {}
  const HostNode* Node(const RefObject* node) const override {
    const Detail::Record* r = state_.Find(node);
    if (!r || r->kind != ObjectKind::kNode || r->destroyed) return nullptr;
    return static_cast<const HostNode*>(node);
  }
  const HostValueData* Value(const RefObject* value) const override {
    const Detail::Record* r = state_.Find(value);
    if (!r || r->kind != ObjectKind::kValue || r->destroyed) return nullptr;
    return AsHostValue(value);
  }

 private:
  const Detail::State& state_;
};

// The tree form: Const(Int(10)), Var("R1"), Unary(X,OP), Binary(L,R,OP), Call("F",["Value"=X]),
// null, and ? for what the records do not know.
class TreeForm final : public TreeVisitor {
 public:
  std::string out;

  void Absent(bool unknown) override { out += unknown ? "?" : "null"; }
  void Constant(const HostNode&, const HostValueData* value, bool unknown) override {
    out += "Const(";
    if (unknown) {
      out += '?';
    } else if (!value) {
      out += "null";
    } else {
      switch (value->kind) {
        case ValueKind::kInteger:
          out += "Int(" + std::to_string(value->integer) + ")";
          break;
        case ValueKind::kReal:
          out += "Real(" + TraceDouble(value->real) + ")";
          break;
        case ValueKind::kString:
          out += "String(" + QuoteTraceString(value->Text()) + ")";
          break;
      }
    }
    out += ')';
  }
  void Variable(const HostNode& node) override {
    out += "Var(" + QuoteTraceString(node.name) + ")";
  }
  void Open(const HostNode& node) override {
    switch (node.kind) {
      case ExpressionKind::kUnary:
        out += "Unary(";
        break;
      case ExpressionKind::kBinary:
        out += "Binary(";
        break;
      default:
        out += "Call(" + QuoteTraceString(node.name) + ",[";
        break;
    }
  }
  void Between(const HostNode& node, int32_t operand) override {
    if (node.kind == ExpressionKind::kCall) {
      if (operand > 0) out += ',';
      out += QuoteTraceString(Detail::HostText::ViewOf(node.List()->GetArgumentName(operand)));
      out += '=';
    } else if (operand > 0) {
      out += ',';
    }
  }
  void Close(const HostNode& node) override {
    if (node.kind == ExpressionKind::kCall) {
      out += "])";
    } else {
      out += "," + std::to_string(node.op) + ")";
    }
  }
};

}  // namespace

void Host::WalkTree(const INCObjectExpression* root, TreeVisitor& visitor) const {
  TreeWalk().Walk(root, visitor, RecordLookup(*state_));
}

std::string Host::Tree(const INCObjectExpression* node) const {
  TreeForm form;
  WalkTree(node, form);
  return std::move(form.out);
}

}  // namespace Halvo::Sim
