export { AccessScreen } from './AccessScreen';
export { MainLayout } from './MainLayout';
