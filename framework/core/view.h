// A view of one model: it holds a counted reference to the model and observes it. The view's
// owner decides its life, so the view itself is not counted.
#pragma once

#include "core/exception.h"
#include "core/observer.h"
#include "core/refcount.h"
#include "core/subject.h"
#include "text/message_catalogue.h"

template <class T>
struct IZRView : CZRObserverDispatcher {
  virtual void SetModel(T* model) = 0;
  // A new reference; CZRException 125 "Internal Error (model not available)" without a model.
  virtual SmartPtr<T> GetModel() = 0;
  virtual BOOL HasModel() = 0;
  // After the view was attached to a new model, and before it leaves the old one.
  virtual void OnModelChanged() = 0;
  virtual void OnModelChanging() = 0;
};

template <class T>
class CZRView : public CNoRefCountImpl<IZRView<T>> {
 public:
  CZRView() = default;
  CZRView(const CZRView&) = delete;
  CZRView& operator=(const CZRView&) = delete;
  ~CZRView() override { SetModel(nullptr); }

  void SetModel(T* model) override {
    if (model == m_model.Get()) return;
    OnModelChanging();
    if (!m_model.IsNull()) m_model->Detach(this);
    m_model = model;
    if (!m_model.IsNull()) m_model->Attach(this);
    OnModelChanged();
  }
  SmartPtr<T> GetModel() override {
    if (m_model.IsNull()) throw CZRException(GetMessageText(125));
    return m_model;
  }
  BOOL HasModel() override { return m_model.IsNull() ? FALSE : TRUE; }
  void OnModelChanged() override {}
  void OnModelChanging() override {}

 protected:
  SmartPtr<T> m_model;
};

template <class T> using CZRSmartModelView = CZRView<T>;  // the task lists' name for the same view
