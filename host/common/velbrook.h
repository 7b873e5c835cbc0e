// The host engine's types and interfaces that the plug-in relies on, shared by both host
// generations. What differs by generation (the NC channel and the block target) comes from
// <velbrook_objects.h>, which the build tree's include path picks.
#pragma once

#include <cstddef>
#include <cstdint>

#include <dunmere.h>
#include <host_string.h>

#define VELBROOK_API __attribute__((visibility("default")))

namespace Halvo::Tolv {

// Base of every counted host object. The count is raised in place with a plain, non-atomic
// increment; unref lowers it and destroys the object when it reaches zero. Counted objects live
// in the host allocator, which yields null on exhaustion.
class VELBROOK_API RefObject {
 public:
  RefObject() noexcept = default;
  RefObject(const RefObject&) = delete;
  RefObject& operator=(const RefObject&) = delete;
  virtual ~RefObject();

  void ref() noexcept { ++refCount; }
  void unref();

  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block) noexcept;

  int32_t refCount = 0;
};

// The host's counted pointer: a copy raises the count, destruction and reassignment unref.
// Passed by value, it is released by the callee, so a call leaves the caller's counts as they were.
template <class T>
class SmartPointer {
 public:
  SmartPointer() noexcept = default;
  SmartPointer(std::nullptr_t) noexcept {}
  SmartPointer(T* object) noexcept : object_(object) {
    if (object_) object_->ref();
  }
  SmartPointer(const SmartPointer& other) noexcept : SmartPointer(other.object_) {}
  template <class U>
  SmartPointer(const SmartPointer<U>& other) noexcept : SmartPointer(other.get()) {}
  SmartPointer(SmartPointer&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  ~SmartPointer() {
    if (object_) object_->unref();
  }

  SmartPointer& operator=(const SmartPointer& other) { return Assign(other.object_); }
  SmartPointer& operator=(T* object) { return Assign(object); }
  SmartPointer& operator=(std::nullptr_t) { return Assign(nullptr); }
  SmartPointer& operator=(SmartPointer&& other) {
    if (this != &other) {
      T* old = object_;
      object_ = other.object_;
      other.object_ = nullptr;
      if (old) old->unref();
    }
    return *this;
  }

  T* get() const noexcept { return object_; }
  T* operator->() const noexcept { return object_; }
  T& operator*() const noexcept { return *object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }

 private:
  // Counted assignment: when the new object differs from the one held, the new one gains a
  // reference and the old one is released.
  SmartPointer& Assign(T* object) {
    if (object != object_) {
      if (object) object->ref();
      T* old = object_;
      object_ = object;
      if (old) old->unref();
    }
    return *this;
  }

  T* object_ = nullptr;
};

// Host values and expression nodes.
class VELBROOK_API INCObject : public RefObject {
 public:
  ~INCObject() override;
};

// A value; reached from an INCObject by dynamic cast. Each read returns 0 on success.
class VELBROOK_API INCValue : public INCObject {
 public:
  ~INCValue() override;
  virtual int32_t GetValueKind() = 0;
  virtual int32_t GetInteger(int32_t& value) = 0;
  virtual int32_t GetNumber(double& value) = 0;
  virtual int32_t GetString(HostString& value) = 0;
};

class VELBROOK_API INCObjectExpression : public INCObject {
 public:
  ~INCObjectExpression() override;
  virtual int32_t GetExpressionKind() = 0;
};

// The evaluated arguments of a command call.
class VELBROOK_API ArgumentTable : public RefObject {
 public:
  ~ArgumentTable() override;
  virtual int32_t GetArgumentCount() = 0;
  // True when the table has an argument at the index; the argument goes to *argument.
  virtual bool GetArgument(int32_t index, SmartPointer<INCObject>* argument) = 0;
};

// A named argument list, constructed by the plug-in itself with the host allocator.
class VELBROOK_API ArgumentExpressionList : public RefObject {
 public:
  ArgumentExpressionList();
  ~ArgumentExpressionList() override;

  bool RegisterMapArgument(const HostString& name, SmartPointer<INCObjectExpression> argument);

  // Host-side inspection of what was registered.
  int32_t GetArgumentCount() const noexcept { return count_; }
  const HostString& GetArgumentName(int32_t index) const noexcept;
  INCObjectExpression* GetArgumentExpression(int32_t index) const noexcept;

 private:
  struct Entry;
  Entry* entries_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
};

class VELBROOK_API NCVariable : public RefObject {
 public:
  ~NCVariable() override;
  virtual int32_t GetVariableKind() = 0;
  virtual void GetVariableValue(SmartPointer<INCValue>* value) = 0;
};

// A channel's numbered variables. Not counted: the program context owns it.
class VELBROOK_API VariableTable {
 public:
  virtual ~VariableTable();
  virtual int32_t GetVariableCount() = 0;
  virtual int32_t SetTableMode(int32_t mode) = 0;
  virtual bool SetTableSwitchA(bool on) = 0;
  virtual bool SetTableSwitchB(bool on) = 0;
  // 0 when a variable of that name exists; it goes to *variable.
  virtual int32_t FindVariable(const HostString& name, SmartPointer<NCVariable>* variable) = 0;
};

class VELBROOK_API ProgramContext {
 public:
  virtual ~ProgramContext();
  virtual int32_t GetProgramState() = 0;
  virtual VariableTable* GetVariableTable() = 0;
};

class VELBROOK_API MethodEnvironment {
 public:
  virtual ~MethodEnvironment();
  virtual void* GetEnvironmentPointer() = 0;
  virtual SmartPointer<INCObject> GetEnvironmentReference() = 0;
};

// Factories through which the grammars build values and expression nodes. Every result is
// delivered through the last out-parameter.
class VELBROOK_API ValueFactory : public RefObject {
 public:
  ~ValueFactory() override;
  virtual void CreateIntegerValue(int32_t value, SmartPointer<INCValue>& result) = 0;
  virtual void CreateRealValue(double value, SmartPointer<INCValue>& result) = 0;
  virtual void CreateStringValue(const HostString& value, SmartPointer<INCValue>& result) = 0;
};

class VELBROOK_API ExpressionFactory : public RefObject {
 public:
  ~ExpressionFactory() override;
  virtual void CreateConstant(SmartPointer<INCValue> value,
                              SmartPointer<INCObjectExpression>& result) = 0;
  virtual void CreateVariable(const HostString& name,
                              SmartPointer<INCObjectExpression>& result) = 0;
  virtual void CreateUnary(SmartPointer<INCObjectExpression> operand, int32_t op,
                           SmartPointer<INCObjectExpression>& result) = 0;
  virtual void CreateBinary(SmartPointer<INCObjectExpression> left,
                            SmartPointer<INCObjectExpression> right, int32_t op,
                            SmartPointer<INCObjectExpression>& result) = 0;
  virtual void CreateCall(const HostString& name, SmartPointer<ArgumentExpressionList> arguments,
                          SmartPointer<INCObjectExpression>& result) = 0;
};

class VELBROOK_API FactoryProvider {
 public:
  virtual ~FactoryProvider();
  virtual SmartPointer<ValueFactory> GetValueFactory() = 0;
  virtual SmartPointer<ExpressionFactory> GetExpressionFactory() = 0;
};

class NCChannel;
class BlockTarget;

// Interfaces that the plug-in implements. Objects are allocated from the host allocator through
// the class-level allocation (null on exhaustion) and destroyed by the host through the virtual
// destructor, which returns the memory to the host allocator.
class VELBROOK_API IProgramParser {
 public:
  virtual ~IProgramParser();
  virtual int32_t ParseBlock(const HostString& text, BlockTarget* target, int32_t& errorCode,
                             HostString& errorMessage) = 0;
  virtual int32_t ParseExpression(const HostString& text, FactoryProvider* provider,
                                  SmartPointer<INCObjectExpression>& result, int32_t& errorCode,
                                  HostString& errorMessage) = 0;
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block) noexcept;
};

class VELBROOK_API ICommandMapper {
 public:
  virtual ~ICommandMapper();
  virtual int32_t ExecuteCommand(const HostString& name, SmartPointer<ArgumentTable> arguments,
                                 NCChannel* channel, int32_t& errorCode,
                                 HostString& errorMessage) = 0;
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block) noexcept;
};

class VELBROOK_API IMethodMapper {
 public:
  virtual ~IMethodMapper();
  virtual bool HasMethod(const HostString& name) = 0;
  virtual bool QueryMethod(const HostString& name, int32_t argumentCount, void* signature) = 0;
  virtual int32_t ExecuteMethod(const HostString& name, SmartPointer<INCObject> arguments,
                                MethodEnvironment* environment, SmartPointer<INCObject>* result,
                                int32_t& errorCode, HostString& errorMessage) = 0;
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block) noexcept;
};

class VELBROOK_API IControllerState {
 public:
  virtual ~IControllerState();
  virtual IControllerState* CreateState() = 0;
  virtual int32_t ConfigureVariableTable(NCChannel* channel) = 0;
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block) noexcept;
};

}  // namespace Halvo::Tolv

#include <velbrook_objects.h>
