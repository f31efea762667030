// The shell's one navigation value and its dispatch, with the one thing a move sets off beyond
// the value: a make-task request that loses its page hears that it closed without a task.
import { useEffect, useReducer, useRef, type Dispatch } from 'react';
import {
  navigate,
  newTaskRequestOf,
  START_NAVIGATION,
  type Navigation,
  type NavigationAction,
  type NewTaskRequest,
} from './route';

export function useNavigation(): [Navigation, Dispatch<NavigationAction>] {
  const [nav, go] = useReducer(navigate, START_NAVIGATION);
  useClosedRequestNotice(newTaskRequestOf(nav));
  return [nav, go];
}

function useClosedRequestNotice(request: NewTaskRequest | null) {
  const previous = useRef<NewTaskRequest | null>(null);
  useEffect(() => {
    if (previous.current !== null && previous.current !== request) previous.current.onClosed?.();
    previous.current = request;
  }, [request]);
}
