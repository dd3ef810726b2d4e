#pragma once

class QObject;

namespace brindlemark::app {

// Told when a step of the workflow has ended; the argument is the
// controller whose step it was.
class WorkflowStepCompletionHandlerDelegate {
public:
    virtual ~WorkflowStepCompletionHandlerDelegate() = default;
    virtual void workflowStepCompleted(QObject* sender) = 0;
};

}  // namespace brindlemark::app
