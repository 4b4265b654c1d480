export { RunnerMonitorDialog, type RunnerMonitorDialogProps } from './RunnerMonitorDialog';
export { RunnerSettingsDialog, type RunnerSettingsDialogProps } from './RunnerSettingsDialog';
import './runner.css';
